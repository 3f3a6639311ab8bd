// e.firma material made at test time with the openssl command line: RSA keys in every form the
// .key reader meets, and certificates with chosen subjects, serials and validity dates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sat/llave.h"

namespace prueba {

using Bytes = std::vector<std::uint8_t>;

Bytes leer(const std::filesystem::path& p);
void escribir(const std::filesystem::path& p, const Bytes& b);
Bytes hex(const std::string& h);

struct OpcionesCert {
    std::string sujeto;                       // openssl -subj form ("/O=X/CN=Y", "+" for multi-valued)
    std::string mascara = "utf8only";         // req string_mask ("MASK:0x802": Printable, else BMP)
    std::string serie = "01";                 // hex
    std::string desde = "20240101000000Z";
    std::string hasta = "20491231235959Z";
    std::string llave;                        // PEM key file name inside the folder; default: principal
    std::string extensiones;                  // config lines of X.509v3 extensions ("keyUsage=..."), one a line
};

class Fixturas {
public:
    static Fixturas& get();

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path ruta(const std::string& nombre) const { return dir_ / nombre; }
    // Runs an openssl command inside the folder; fails the test (and returns false) on error.
    bool openssl(const std::string& args) const;

    // The two RSA keys: "principal.pem" (the certificates' key) and "otra.pem".
    // Key files made from principal.pem with password "clave ñ€":
    //   pbes2_3des.der, pbes2_aes128.der (hmacWithSHA1), pbes2_aes192.der (SHA-224), pbes2_aes256.der
    //   (SHA-512), pbes2_aes256_sha384.der, pbes2_sha256.der (AES-256, SHA-256), pbes2_scrypt.der,
    //   pbes2_scrypt_p100.der (scrypt with p = 100, refused),
    //   pbes2_camellia.der (refused), pkcs12_3des.der, pkcs8.der, pkcs1.der (unencrypted).
    static constexpr const char* PASSWORD = "clave ñ€";

    // A self-signed DER certificate; made once per distinct options.
    Bytes certificado(const OpcionesCert& o);
    corvan::sat::LlavePrivada llave_principal() const;

    ~Fixturas();

private:
    Fixturas();
    std::filesystem::path dir_;
    int contador_ = 0;
};

// The PKCS#12 3DES encryption of a plaintext, built with our own derivation (the reverse of what
// descifrar_llave does), with the iteration count encoded as the given INTEGER content. The data
// is encrypted with the count's last four bytes, so a longer count holds a key that a reader
// taking only those bytes would open.
Bytes cifrar_pkcs12(const Bytes& claro, const std::string& password, const Bytes& sal, const Bytes& iteraciones_der,
                    bool con_relleno = true);

// An encrypted key (PBES2 with PBKDF2, or PKCS#12 PBE) with its iteration count's INTEGER content
// replaced and every element around it rebuilt with its new length; nothing else changes.
Bytes con_iteraciones(const Bytes& llave, const Bytes& iteraciones);

// DER helpers for hand-made structures.
Bytes tlv(std::uint8_t tag, const Bytes& contenido);
Bytes unir(std::initializer_list<Bytes> partes);

}  // namespace prueba
