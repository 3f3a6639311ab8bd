// The SAT authentication request: a WS-Security header with a timestamp, the certificate and an
// RSA-SHA1 signature over the timestamp, and the reading of its answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/json.h"
#include "sat/llave.h"

namespace corvan::sat {

// "2025-05-13T18:05:00.123Z" for milliseconds since 1970-01-01 UTC (truncated, never rounded).
std::string fecha_iso_milisegundos(std::int64_t ms);

// A random (version 4) UUID, lower case and hyphenated.
std::string uuid_v4();

std::string construir_autentica(std::string_view timestamp, std::string_view signed_info, std::string_view firma,
                                std::string_view certificado_b64, std::string_view id_token);

struct PeticionAutentica {
    std::string sobre;
    std::string expira;
};

// Builds the signed Autentica envelope for the instant `ahora_ms`. Fails with "Error leyendo cer:
// {}" when the bytes are not a certificate, or with the signing error.
Res<PeticionAutentica> crear_peticion_autentica(std::span<const std::uint8_t> certificado, const LlavePrivada& llave,
                                                std::int64_t ahora_ms);

}  // namespace corvan::sat
