// The e.firma as a whole: the summary validar_fiel answers with, and the loading step that every
// signing command repeats with the paths and password it is given. Nothing is cached.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "model/resultados.h"
#include "sat/certificado.h"
#include "sat/llave.h"

namespace corvan::sat {

inline constexpr std::string_view ERROR_LLAVE_AJENA = "La llave privada no corresponde al certificado";

// validar_fiel's body: reads both files afresh, checks that the certificate is an e.firma, proves
// the password opens the key, checks that the key is the certificate's, and summarises the
// certificate.
Res<FielInfo> cargar_fiel(const std::string& cer_path, const std::string& key_path, std::string_view password);

// The same over bytes already read, with the time to judge validity by (seconds since 1970 UTC).
Res<FielInfo> resumir_fiel(std::span<const std::uint8_t> cer, std::span<const std::uint8_t> key,
                           std::string_view password, std::int64_t ahora);

// Whether the certificate is an e.firma at all: an RFC as the first piece of the subject's unique
// identifier (where the SAT writes it), and a key usage that allows signing. A TLS or CA
// certificate with a matching key would otherwise pass for one. The error is the whole text.
Res<void> verificar_efirma(const Certificado& c);

// Three or four letters (A-Z, Ñ, &), six digits and three letters or digits.
bool tiene_forma_de_rfc(std::string_view s);

// The summary of a certificate's subject and validity (no key involved).
FielInfo resumir_certificado(const Certificado& c, std::int64_t ahora);

// Trims Unicode White_Space (also no-break and ideographic spaces) from both ends of UTF-8 text.
std::string_view recortar_espacios(std::string_view s);

// What a signing command holds after loading: the .cer bytes exactly as read and the key.
struct FielParaFirmar {
    std::vector<std::uint8_t> certificado;
    LlavePrivada llave;
};

// The loading step of obtener_token_sat, solicitar_descarga, verificar_solicitud and
// descargar_paquete: read the .cer, read the .key (failures: the system's text alone), decrypt
// the key (failure: descifrar_llave's text, unprefixed). The certificate is not parsed here.
Res<FielParaFirmar> cargar_fiel_para_firmar(const std::string& cer_path, const std::string& key_path,
                                            std::string_view password);

}  // namespace corvan::sat
