// The XML signature of the SAT download-service requests (RSA-SHA1, SHA-1 digest, exclusive
// canonicalization declared) and the primitives the authentication request shares with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/json.h"
#include "sat/llave.h"

namespace corvan::sat {

inline constexpr std::string_view NS_XMLDSIG = "http://www.w3.org/2000/09/xmldsig#";

// Standard Base64 with padding and no line breaks.
std::string base64(std::span<const std::uint8_t> datos);
// Base64 of the SHA-1 digest of the text's bytes.
std::string digest_sha1_base64(std::string_view texto);
// Base64 of the RSASSA-PKCS1-v1_5 / SHA-1 signature of the text's bytes.
Res<std::string> firmar_sha1_base64(const LlavePrivada& llave, std::string_view texto);

// The SignedInfo text, with its xmlns declaration, for a Reference URI ("" for the download
// requests, "#_0" for the authentication timestamp) and a Base64 digest. These exact bytes are
// both what is signed and the exclusive canonical form a verifier computes for it.
std::string construir_signed_info(std::string_view uri, std::string_view digest);

// Signs a request's signed form (digested as it stands) with the e.firma and returns the
// complete Signature element; errors: "Error parseando certificado: {}" or a signing failure.
Res<std::string> firmar_xml(std::string_view forma_firmada, std::span<const std::uint8_t> certificado,
                            const LlavePrivada& llave);

}  // namespace corvan::sat
