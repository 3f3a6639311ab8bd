/*
 * Builds the key and certificate files the tests read, by driving the openssl command line, and
 * crafts DER bytes by hand where a test needs a form openssl would not write. The first call to
 * Fixturas::get() makes a temporary folder and writes the key files there; later calls share that
 * one object, and its destructor removes the folder. Certificates are made on demand, each in its
 * own subfolder, and kept in memory by their options. The free functions stand apart from that
 * object: tlv and unir assemble DER elements, cifrar_pkcs12 uses them to wrap a fresh encryption,
 * and con_iteraciones takes an existing key apart and puts it back together with another count.
 */
#include "fixturas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "sat/der.h"

namespace fs = std::filesystem;

namespace prueba {

// A file that cannot be opened reads as an empty vector, the same as an empty file, so callers see
// no separate error.
Bytes leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void escribir(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes hex(const std::string& h) {
    Bytes out;
    // A space steps the index by one instead of two, since --i is followed by i += 2: in "30 03"
    // the digits at 0 give 0x30, the space at 2 moves on to 3, and "03" follows. A lone last digit
    // is dropped.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        if (h[i] == ' ') {
            --i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The length takes the shortest DER form: 5 bytes of content give 05, 200 give 81 C8, and 300 give
// 82 01 2C. Content must stay below 65,536 bytes, the most two length bytes can express.
Bytes tlv(std::uint8_t tag, const Bytes& c) {
    Bytes out{tag};
    if (c.size() < 0x80) {
        out.push_back(static_cast<std::uint8_t>(c.size()));
    } else if (c.size() < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(c.size()));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(c.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(c.size()));
    }
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes unir(std::initializer_list<Bytes> partes) {
    Bytes out;
    for (const auto& p : partes) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Fixturas& Fixturas::get() {
    static Fixturas f;
    return f;
}

// The shell splits args, so callers must quote values with spaces or other special characters.
// File names are relative to the folder because of the cd.
bool Fixturas::openssl(const std::string& args) const {
    const std::string cmd = "cd '" + dir_.string() + "' && openssl " + args + " >>openssl.log 2>&1";
    const int rc = std::system(cmd.c_str());
    // The lambda runs only when the check fails, and prints the whole log so far, earlier commands
    // included.
    EXPECT_EQ(rc, 0) << cmd << "\n" << [&] {
        auto b = leer(dir_ / "openssl.log");
        return std::string(b.begin(), b.end());
    }();
    return rc == 0;
}

// One run's folder goes when the test binary exits. (A handler registered with atexit while this
// object was still being built would run after its destructor, on a path already gone.)
Fixturas::~Fixturas() {
    // The error_code overload keeps a failed removal from throwing, which inside a destructor
    // would end the process.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

Fixturas::Fixturas() {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char plantilla[] = "/tmp/corvan-efirma-XXXXXX";
    dir_ = ::mkdtemp(plantilla);
    // The single quotes are for the shell: the password contains a space and would otherwise split
    // into two arguments.
    const std::string pass = std::string("pass:'") + PASSWORD + "'";
    openssl("genrsa -out principal.pem 1024");
    openssl("genrsa -out otra.pem 1024");
    // Every command built on this prefix encrypts the same principal.pem, so that file must exist
    // first, and each result can be compared with it.
    const std::string topk8 = "pkcs8 -topk8 -in principal.pem -outform DER -passout " + pass;
    openssl(topk8 + " -v2 des3 -out pbes2_3des.der");
    openssl(topk8 + " -v2 aes-128-cbc -v2prf hmacWithSHA1 -out pbes2_aes128.der");
    openssl(topk8 + " -v2 aes-192-cbc -v2prf hmacWithSHA224 -out pbes2_aes192.der");
    openssl(topk8 + " -v2 aes-256-cbc -v2prf hmacWithSHA512 -out pbes2_aes256.der");
    openssl(topk8 + " -v2 aes-256-cbc -v2prf hmacWithSHA384 -out pbes2_aes256_sha384.der");
    openssl(topk8 + " -v2 aes-256-cbc -v2prf hmacWithSHA256 -out pbes2_sha256.der");
    openssl(topk8 + " -scrypt -out pbes2_scrypt.der");
    // r·p = 800: cheap to make at N = 1024, far past what a key is allowed to ask.
    openssl(topk8 + " -scrypt -scrypt_N 1024 -scrypt_r 8 -scrypt_p 100 -out pbes2_scrypt_p100.der");
    openssl(topk8 + " -v2 camellia-256-cbc -out pbes2_camellia.der");
    openssl(topk8 + " -v1 PBE-SHA1-3DES -out pkcs12_3des.der");
    openssl("pkcs8 -topk8 -nocrypt -in principal.pem -outform DER -out pkcs8.der");
    openssl("rsa -in principal.pem -traditional -outform DER -out pkcs1.der");
    openssl("pkcs8 -topk8 -nocrypt -in otra.pem -outform DER -out otra_pkcs8.der");
    openssl("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -outform DER -out ec.der");
}

Bytes Fixturas::certificado(const OpcionesCert& o) {
    static std::map<std::string, Bytes> hechos;
    // The separator keeps neighbouring fields apart, so that "ab" then "c" does not share a key
    // with "a" then "bc". A field added to OpcionesCert must join this string too, or certificates
    // differing only in it would be mixed up.
    const std::string clave = o.sujeto + "|" + o.mascara + "|" + o.serie + "|" + o.desde + "|" + o.hasta + "|" + o.llave + "|" +
                            o.extensiones;
    if (auto it = hechos.find(clave); it != hechos.end()) return it->second;
    // A folder per certificate gives each its own index.txt and serial, so two certificates may
    // carry the same serial number.
    const std::string n = "cert" + std::to_string(++contador_);
    const fs::path d = dir_ / n;
    fs::create_directories(d);
    // openssl ca needs its database file to exist; an empty one means nothing has been issued yet.
    std::ofstream(d / "index.txt").close();
    std::ofstream(d / "serial") << o.serie << "\n";
    std::ofstream(d / "ca.cnf") << "[ca]\ndefault_ca = c\n[c]\ndatabase = index.txt\nnew_certs_dir = .\n"
                                   "serial = serial\ndefault_md = sha256\npolicy = p\npreserve = yes\n"
                                   "unique_subject = no\nemail_in_dn = yes\nstring_mask = " << o.mascara << "\nutf8 = yes\n"
                                   "[p]\ncommonName = optional\norganizationName = optional\n"
                                   "organizationalUnitName = optional\nx500UniqueIdentifier = optional\n"
                                   "name = optional\nsurname = optional\ncountryName = optional\n"
                                   "serialNumber = optional\nemailAddress = optional\n"
                                   "[req]\ndistinguished_name = dn\nstring_mask = "
                                << o.mascara << "\nutf8 = yes\nprompt = no\n[dn]\n[ext]\n" << o.extensiones << "\n";
    // The "../" form works for both commands below: openssl req runs in the main folder and
    // reaches the key as cert1/../principal.pem, while openssl ca runs inside cert1.
    const std::string llave = "../" + (o.llave.empty() ? std::string("principal.pem") : o.llave);
    const std::string subj = "-subj '" + o.sujeto + "' -multivalue-rdn -utf8";
    openssl("req -new -config " + n + "/ca.cnf -key " + n + "/" + llave + " " + subj + " -out " + n + "/r.csr");
    // openssl ca takes the validity dates as arguments and the serial from its file. The ext
    // section is named only when there are extensions to put in it.
    const std::string cmd = "cd " + n + " && openssl ca -config ca.cnf -selfsign -keyfile " + llave +
                            " -in r.csr -batch -notext -preserveDN -utf8 " +
                            (o.extensiones.empty() ? "" : "-extensions ext ") + "-startdate " + o.desde + " -enddate " + o.hasta +
                            " -out c.pem && openssl x509 -in c.pem -outform DER -out c.der";
    // The parentheses send the output of the whole chain to the log, which is opened in the main
    // folder before the inner cd.
    const int rc = std::system(("cd '" + dir_.string() + "' && (" + cmd + ") >>openssl.log 2>&1").c_str());
    EXPECT_EQ(rc, 0) << cmd;
    Bytes der = leer(d / "c.der");
    hechos[clave] = der;
    return der;
}

corvan::sat::LlavePrivada Fixturas::llave_principal() const {
    auto b = leer(dir_ / "pkcs8.der");
    auto k = corvan::sat::descifrar_llave(b, "");
    EXPECT_TRUE(k) << k.error();
    return std::move(*k);
}

Bytes cifrar_pkcs12(const Bytes& claro, const std::string& password, const Bytes& sal, const Bytes& iteraciones_der,
                    bool con_relleno) {
    std::uint32_t n = 0;
    // Big-endian value of the last four bytes at most: 08 00 gives 2,048, and the nine bytes 01 00
    // 00 00 00 00 00 08 00 start at index 5 and give 2,048 as well.
    for (std::size_t i = iteraciones_der.size() > 4 ? iteraciones_der.size() - 4 : 0; i < iteraciones_der.size(); ++i)
        n = (n << 8) | iteraciones_der[i];
    const auto p = corvan::sat::password_bmp(password);
    // The third argument separates the two derivations: 1 yields the 24-byte key, 2 the 8-byte IV,
    // from the same password, salt and count.
    const auto clave = corvan::sat::derivar_clave_pkcs12(p, sal, 1, n, 24);
    const auto iv = corvan::sat::derivar_clave_pkcs12(p, sal, 2, n, 8);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes cifrado(claro.size() + 16);
    int a = 0, b = 0;
    EVP_EncryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, clave.data(), iv.data());
    // With padding off the last block is encrypted as the caller wrote it, which lets tests plant
    // wrong pad bytes: 16 bytes give 16, where padding would make them 24.
    EVP_CIPHER_CTX_set_padding(ctx, con_relleno ? 1 : 0);
    EVP_EncryptUpdate(ctx, cifrado.data(), &a, claro.data(), static_cast<int>(claro.size()));
    EVP_EncryptFinal_ex(ctx, cifrado.data() + a, &b);
    EVP_CIPHER_CTX_free(ctx);
    cifrado.resize(static_cast<std::size_t>(a + b));
    const Bytes oid = hex("2A864886F70D010C0103");
    return tlv(0x30, unir({tlv(0x30, unir({tlv(0x06, oid), tlv(0x30, unir({tlv(0x04, sal), tlv(0x02, iteraciones_der)}))})),
                           tlv(0x04, cifrado)}));
}

Bytes con_iteraciones(const Bytes& llave, const Bytes& iteraciones) {
    using corvan::sat::leer_tlv_der;
    auto bytes = [](std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); };
    // Each step down reads contenido, and each step sideways reads resto, the bytes after the
    // element just read.
    auto externo = leer_tlv_der(llave);
    auto alg = leer_tlv_der(externo->contenido);
    auto oid = leer_tlv_der(alg->contenido);
    auto params = leer_tlv_der(oid->resto);
    // PBEParameter { salt, iterations } or PBKDF2-params { salt, iterationCount, ... }.
    auto con_cuenta = [&](std::span<const std::uint8_t> contenido) {
        auto sal = leer_tlv_der(contenido);
        auto iter = leer_tlv_der(sal->resto);
        EXPECT_EQ(sal->tag, 0x04);
        EXPECT_EQ(iter->tag, 0x02);
        // Whatever follows the count is copied as it is. For PBKDF2 that includes the choice of
        // hash, without which the right password would derive another key.
        return tlv(0x30, unir({tlv(0x04, bytes(sal->contenido)), tlv(0x02, iteraciones), bytes(iter->resto)}));
    };
    Bytes nuevos_params;
    // In the PKCS#12 scheme the salt and count sit directly in the parameters; in PBES2 they lie
    // one level deeper, inside the key-derivation element.
    if (corvan::sat::oid_a_texto(oid->contenido) == corvan::sat::OID_PKCS12_3DES) {
        nuevos_params = con_cuenta(params->contenido);
    } else {
        auto kdf = leer_tlv_der(params->contenido);
        auto kdf_oid = leer_tlv_der(kdf->contenido);
        auto pbkdf2 = leer_tlv_der(kdf_oid->resto);
        // Checked by OID because scrypt parameters also begin with an OCTET STRING and an INTEGER:
        // the tag checks in con_cuenta would pass and its N would be replaced instead.
        EXPECT_EQ(corvan::sat::oid_a_texto(kdf_oid->contenido), "1.2.840.113549.1.5.12");
        const Bytes nuevo_kdf =
            tlv(0x30, unir({tlv(0x06, bytes(kdf_oid->contenido)), con_cuenta(pbkdf2->contenido), bytes(pbkdf2->resto)}));
        // kdf->resto is the cipher's element with its IV, still needed to decrypt.
        nuevos_params = tlv(0x30, unir({nuevo_kdf, bytes(kdf->resto)}));
    }
    const Bytes nuevo_alg = tlv(0x30, unir({tlv(0x06, bytes(oid->contenido)), nuevos_params, bytes(params->resto)}));
    // alg->resto is the encrypted data, untouched, so putting back the original count makes the
    // key open again.
    return tlv(0x30, unir({nuevo_alg, bytes(alg->resto)}));
}

}  // namespace prueba
