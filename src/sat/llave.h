// The e.firma private key (.key): PKCS#8 encrypted with PBES2 or with the PKCS#12 3DES scheme, or
// an unencrypted PKCS#8 / PKCS#1 RSA key, turned into an RSA key that can sign.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/json.h"
#include "sat/openssl_util.h"
#include "sat/secreto.h"

namespace corvan::sat {

inline constexpr std::string_view OID_PBES2 = "1.2.840.113549.1.5.13";
inline constexpr std::string_view OID_PKCS12_3DES = "1.2.840.113549.1.12.1.3";

// A decrypted RSA private key. OpenSSL clears its private numbers when it is freed.
class LlavePrivada {
public:
    explicit LlavePrivada(PtrOpenssl<EVP_PKEY> k) : k_(std::move(k)) {}
    EVP_PKEY* pkey() const { return k_.get(); }

private:
    PtrOpenssl<EVP_PKEY> k_;
};

// Key file bytes and password in; the RSA key or the error text (returned bare: validar_fiel puts
// its own prefix in front, the signing commands pass it on as it is).
Res<LlavePrivada> descifrar_llave(std::span<const std::uint8_t> llave, std::string_view password);

// RFC 7292 appendix B.2 with SHA-1: `largo` bytes of key (id 1) or IV (id 2) material.
BytesSecretos derivar_clave_pkcs12(std::span<const std::uint8_t> password, std::span<const std::uint8_t> sal,
                                   std::uint8_t id, std::uint32_t iteraciones, std::size_t largo);

// The password as PKCS#12 wants it: UTF-16 big-endian followed by two zero bytes.
BytesSecretos password_bmp(std::string_view password);

// What inspeccionar_key answers for these bytes: "OID: {}" with the encryption algorithm.
Res<std::string> inspeccionar_llave(std::span<const std::uint8_t> llave);

}  // namespace corvan::sat
