// Update signatures in the minisign format (Ed25519 through libsodium): the public key of the
// configuration, the signature that the manifest carries for each artifact, and — for the
// signing tool and the tests — key generation and signing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/json.h"

namespace corvan::shell {

struct ClavePublica {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, 32> pk{};
};

// `base64` is the Base64 text of a whole minisign public-key file (two lines: the untrusted
// comment and the key), as the configuration holds it.
Res<ClavePublica> leer_clave_publica(std::string_view base64);

// `firma_base64` is the Base64 text of a whole minisign signature file. Both the signature of the
// data and the global signature over the trusted comment must verify with `clave`; the answer is
// then the trusted comment, which says what the signed data is for.
Res<std::string> verificar_firma(const ClavePublica& clave, std::string_view datos, std::string_view firma_base64);

struct ParClaves {
    std::string publica;  // the text of the public-key file
    std::string secreta;  // the text of an unencrypted minisign secret-key file
};

ParClaves generar_par_claves();

// The text of a signature file over `datos` (prehashed with BLAKE2b-512) with the given trusted
// comment (one line).
Res<std::string> firmar(std::string_view secreta, std::string_view datos, std::string_view comentario_confiable);

std::string a_base64(std::string_view datos);
Res<std::string> de_base64(std::string_view texto);

}  // namespace corvan::shell
