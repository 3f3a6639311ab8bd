#include "sat/llave.h"

#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>

#include "sat/der.h"
#include "texto/utf8.h"

namespace corvan::sat {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr const char* ERROR_PBES2 = "Contraseña incorrecta para el archivo .key (PBES2)";
constexpr const char* ERROR_PKCS12 = "Contraseña incorrecta para el archivo .key (PKCS#12 PBE)";
constexpr const char* ERROR_SCRYPT = "Parámetros de scrypt fuera de lo admitido en el archivo .key (PBES2)";
constexpr const char* ERROR_ITERACIONES_PBES2 = "Número de iteraciones fuera de lo admitido en el archivo .key (PBES2)";
constexpr const char* ERROR_ITERACIONES_PKCS12 =
    "Número de iteraciones fuera de lo admitido en el archivo .key (PKCS#12 PBE)";

// Real e.firma keys use 2,048 iterations. A count far above any real one is refused before any
// derivation (a crafted .key would otherwise keep a core busy for minutes), with a text of its own:
// the password is not what is wrong, so retyping it would not help.
constexpr std::uint64_t MAXIMO_ITERACIONES = 10'000'000;

// scrypt's cost is about N·r·p block mixes and 128·r·(N + p) bytes; OpenSSL bounds the memory
// (32 MiB) but not the time, and p alone can keep a core busy for minutes. SAT keys never use scrypt
// (they are PBKDF2 or the older PKCS#12 scheme); OpenSSL's own default is N = 2^14, r = 8, p = 1.
// The bounds leave that default 64 times over and refuse what no key maker would choose.
constexpr std::uint64_t MAXIMO_SCRYPT_NRP = std::uint64_t{1} << 23;  // N·r·p
constexpr std::uint64_t MAXIMO_SCRYPT_RP = 64;                       // r·p
constexpr std::uint64_t MAXIMO_SCRYPT_MEMORIA = std::uint64_t{64} << 20;

// A DER INTEGER's content as a positive number of at most 32 bits; nothing for a sign, zero or
// anything wider (none of scrypt's parameters needs more).
std::optional<std::uint64_t> entero_positivo(std::span<const std::uint8_t> entero) {
    if (entero.empty() || (entero[0] & 0x80) != 0) return std::nullopt;
    std::uint64_t v = 0;
    for (std::uint8_t b : entero) {
        v = (v << 8) | b;
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    if (v == 0) return std::nullopt;
    return v;
}

// The iteration count of either scheme, read in full as the signed INTEGER it is. A count that no
// key maker writes (none, zero, negative) or one past MAXIMO_ITERACIONES gets nothing: such a key
// cannot be opened with the right password either, so it must not be reported as a wrong one.
std::optional<std::uint32_t> iteraciones_admitidas(std::span<const std::uint8_t> entero) {
    const auto v = entero_positivo(entero);
    if (!v || *v > MAXIMO_ITERACIONES) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// Whether an INTEGER's content is in its shortest form. OpenSSL's reader refuses a padded one
// (00 00 08 00), so a PBES2 key written that way would otherwise pass for a wrong password.
bool entero_minimo(std::span<const std::uint8_t> entero) {
    return entero.size() < 2 || !((entero[0] == 0x00 && (entero[1] & 0x80) == 0) ||
                                  (entero[0] == 0xFF && (entero[1] & 0x80) != 0));
}

// The PBES2 choices we take. OpenSSL would open more (Camellia, ARIA, SM4, SHA-3 HMACs, ...);
// a .key protected with any of those is refused like any other key that cannot be opened.
constexpr std::string_view OID_PBKDF2 = "1.2.840.113549.1.5.12";
constexpr std::string_view OID_SCRYPT = "1.3.6.1.4.1.11591.4.11";
constexpr std::string_view PRF_ACEPTADAS[] = {
    "1.2.840.113549.2.7",   // hmacWithSHA1
    "1.2.840.113549.2.8",   // hmacWithSHA224
    "1.2.840.113549.2.9",   // hmacWithSHA256
    "1.2.840.113549.2.10",  // hmacWithSHA384
    "1.2.840.113549.2.11",  // hmacWithSHA512
};
constexpr std::string_view CIFRADOS_ACEPTADOS[] = {
    "2.16.840.1.101.3.4.1.2",   // aes-128-cbc
    "2.16.840.1.101.3.4.1.22",  // aes-192-cbc
    "2.16.840.1.101.3.4.1.42",  // aes-256-cbc
    "1.2.840.113549.3.7",       // des-ede3-cbc
};

template <std::size_t N>
bool contiene(const std::string_view (&lista)[N], const std::string& v) {
    for (auto x : lista)
        if (x == v) return true;
    return false;
}

// Reads one element and requires its tag.
bool leer(Bytes datos, std::uint8_t tag, ElementoDer& out) {
    auto e = leer_tlv_der(datos);
    if (!e || e->tag != tag) return false;
    out = *e;
    return true;
}

// The algorithm OID at the start of an EncryptedPrivateKeyInfo, or empty when the bytes do not
// have that shape (then the key is taken as unencrypted).
std::string algoritmo_de(Bytes k) {
    auto externo = leer_tlv_der(k);
    if (!externo) return {};
    ElementoDer alg, oid;
    if (!leer(externo->contenido, DER_SEQUENCE, alg)) return {};
    if (!leer(alg.contenido, DER_OID, oid)) return {};
    return oid_a_texto(oid.contenido);
}

// Whether scrypt-params (salt, N, r, p, keyLength?) stay within the bounds above.
bool scrypt_razonable(Bytes parametros) {
    ElementoDer p, sal, costo, bloque, paralelo;
    if (!leer(parametros, DER_SEQUENCE, p)) return false;
    if (!leer(p.contenido, DER_OCTET_STRING, sal)) return false;
    if (!leer(sal.resto, DER_INTEGER, costo)) return false;
    if (!leer(costo.resto, DER_INTEGER, bloque)) return false;
    if (!leer(bloque.resto, DER_INTEGER, paralelo)) return false;
    const auto n = entero_positivo(costo.contenido), r = entero_positivo(bloque.contenido),
               q = entero_positivo(paralelo.contenido);
    if (!n || !r || !q) return false;
    // Each factor is below 2^32: the products are checked step by step so none can wrap.
    if (*r * *q > MAXIMO_SCRYPT_RP) return false;
    if (*n > MAXIMO_SCRYPT_NRP || *n * *r * *q > MAXIMO_SCRYPT_NRP) return false;
    return 128 * *r * (*n + *q) <= MAXIMO_SCRYPT_MEMORIA;
}

// Why the PBES2 parameters cannot be taken (their text), or nothing when they name only
// algorithms we take within the bounds we allow.
std::optional<const char*> pbes2_rechazado(Bytes k) {
    ElementoDer externo, alg, oid, params, kdf, kdf_oid, cifrado, cifrado_oid;
    auto e = leer_tlv_der(k);
    if (!e) return ERROR_PBES2;
    externo = *e;
    if (!leer(externo.contenido, DER_SEQUENCE, alg)) return ERROR_PBES2;
    if (!leer(alg.contenido, DER_OID, oid)) return ERROR_PBES2;
    if (!leer(oid.resto, DER_SEQUENCE, params)) return ERROR_PBES2;
    if (!leer(params.contenido, DER_SEQUENCE, kdf)) return ERROR_PBES2;
    if (!leer(kdf.resto, DER_SEQUENCE, cifrado)) return ERROR_PBES2;
    if (!leer(kdf.contenido, DER_OID, kdf_oid)) return ERROR_PBES2;
    if (!leer(cifrado.contenido, DER_OID, cifrado_oid)) return ERROR_PBES2;
    if (!contiene(CIFRADOS_ACEPTADOS, oid_a_texto(cifrado_oid.contenido))) return ERROR_PBES2;
    const std::string f = oid_a_texto(kdf_oid.contenido);
    if (f == OID_SCRYPT) {
        if (!scrypt_razonable(kdf_oid.resto)) return ERROR_SCRYPT;
        return std::nullopt;
    }
    if (f != OID_PBKDF2) return ERROR_PBES2;
    // PBKDF2-params: salt (only the OCTET STRING form), iterationCount, keyLength?, prf?
    ElementoDer p, sal, iter;
    if (!leer(kdf_oid.resto, DER_SEQUENCE, p)) return ERROR_PBES2;
    if (!leer(p.contenido, DER_OCTET_STRING, sal)) return ERROR_PBES2;
    if (!leer(sal.resto, DER_INTEGER, iter)) return ERROR_PBES2;
    if (!iteraciones_admitidas(iter.contenido) || !entero_minimo(iter.contenido)) return ERROR_ITERACIONES_PBES2;
    Bytes resto = iter.resto;
    if (!resto.empty() && resto[0] == DER_INTEGER) {
        ElementoDer largo;
        if (!leer(resto, DER_INTEGER, largo)) return ERROR_PBES2;
        resto = largo.resto;
    }
    if (resto.empty()) return std::nullopt;  // hmacWithSHA1 by default
    ElementoDer prf, prf_oid;
    if (!leer(resto, DER_SEQUENCE, prf)) return ERROR_PBES2;
    if (!leer(prf.contenido, DER_OID, prf_oid)) return ERROR_PBES2;
    if (!contiene(PRF_ACEPTADAS, oid_a_texto(prf_oid.contenido))) return ERROR_PBES2;
    return std::nullopt;
}

bool es_rsa(const EVP_PKEY* k) { return k && EVP_PKEY_get_base_id(k) == EVP_PKEY_RSA; }

// A PKCS#8 PrivateKeyInfo holding an RSA key.
PtrOpenssl<EVP_PKEY> leer_pkcs8_rsa(Bytes datos) {
    const unsigned char* p = datos.data();
    PtrOpenssl<PKCS8_PRIV_KEY_INFO> info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(datos.size())));
    if (!info) return nullptr;
    PtrOpenssl<EVP_PKEY> k(EVP_PKCS82PKEY(info.get()));
    if (!es_rsa(k.get())) return nullptr;
    return k;
}

// A PKCS#1 RSAPrivateKey; on failure the reader's error text.
Res<PtrOpenssl<EVP_PKEY>> leer_pkcs1_rsa(Bytes datos) {
    ERR_clear_error();
    EVP_PKEY* crudo = nullptr;
    OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&crudo, "DER", "type-specific", "RSA",
                                                          OSSL_KEYMGMT_SELECT_KEYPAIR, nullptr, nullptr);
    if (!ctx) return fallo(error_openssl("no hay lector de llaves RSA"));
    const unsigned char* p = datos.data();
    std::size_t n = datos.size();
    const int ok = OSSL_DECODER_from_data(ctx, &p, &n);
    OSSL_DECODER_CTX_free(ctx);
    PtrOpenssl<EVP_PKEY> k(crudo);
    if (!ok || !es_rsa(k.get())) return fallo(error_openssl("no es una llave RSA PKCS#1"));
    ERR_clear_error();
    return k;
}

// Plaintext key bytes: PKCS#8 first, then PKCS#1.
Res<PtrOpenssl<EVP_PKEY>> leer_llave_rsa(Bytes datos) {
    ERR_clear_error();
    if (auto k = leer_pkcs8_rsa(datos)) {
        ERR_clear_error();
        return k;
    }
    return leer_pkcs1_rsa(datos);
}

Res<LlavePrivada> descifrar_pbes2(Bytes k, std::string_view password) {
    if (auto razon = pbes2_rechazado(k)) return fallo(*razon);
    ERR_clear_error();
    const unsigned char* p = k.data();
    PtrOpenssl<X509_SIG> sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(k.size())));
    PtrOpenssl<PKCS8_PRIV_KEY_INFO> info;
    if (sig && password.size() <= 0x7FFFFFFF)
        info.reset(PKCS8_decrypt(sig.get(), password.empty() ? "" : password.data(), static_cast<int>(password.size())));
    PtrOpenssl<EVP_PKEY> llave(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
    ERR_clear_error();
    if (!es_rsa(llave.get())) return fallo(ERROR_PBES2);
    return LlavePrivada(std::move(llave));
}

// pbeWithSHAAnd3-KeyTripleDES-CBC, all by our own walk and derivation; only the cipher block is
// OpenSSL's. Nothing on success; otherwise the text of the refusal: one for every fault that a
// wrong password can cause or hide, and one for an iteration count past the bound.
std::optional<const char*> descifrar_pkcs12(Bytes k, std::string_view password, BytesSecretos& claro) {
    auto externo = leer_tlv_der(k);
    if (!externo) return ERROR_PKCS12;
    ElementoDer alg, oid, pbe, sal, iter, cifrado;
    if (!leer(externo->contenido, DER_SEQUENCE, alg)) return ERROR_PKCS12;
    if (!leer(alg.contenido, DER_OID, oid)) return ERROR_PKCS12;
    if (!leer(oid.resto, DER_SEQUENCE, pbe)) return ERROR_PKCS12;
    if (!leer(pbe.contenido, DER_OCTET_STRING, sal)) return ERROR_PKCS12;
    if (!leer(sal.resto, DER_INTEGER, iter)) return ERROR_PKCS12;
    if (!leer(alg.resto, DER_OCTET_STRING, cifrado)) return ERROR_PKCS12;
    if (oid_a_texto(oid.contenido) != OID_PKCS12_3DES) return ERROR_PKCS12;
    const Bytes datos = cifrado.contenido;
    if (datos.empty() || datos.size() % 8 != 0 || datos.size() > 0x7FFFFFFF) return ERROR_PKCS12;

    // Read in full: taking only the last four bytes would open a key whose count says 2^64 + 2048
    // as if it said 2048, and call the right password wrong for one that says 2^32.
    const auto n = iteraciones_admitidas(iter.contenido);
    if (!n) return ERROR_ITERACIONES_PKCS12;
    const BytesSecretos p = password_bmp(password);
    const BytesSecretos clave = derivar_clave_pkcs12(p, sal.contenido, 1, *n, 24);
    const BytesSecretos iv = derivar_clave_pkcs12(p, sal.contenido, 2, *n, 8);

    PtrOpenssl<EVP_CIPHER> des3(EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr));
    PtrOpenssl<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (!des3 || !ctx) return ERROR_PKCS12;
    claro.assign(datos.size() + 8, 0);
    int escritos = 0, finales = 0;
    const bool ok = EVP_DecryptInit_ex2(ctx.get(), des3.get(), clave.data(), iv.data(), nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), claro.data(), &escritos, datos.data(),
                                      static_cast<int>(datos.size())) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), claro.data() + escritos, &finales) == 1;
    ERR_clear_error();
    if (!ok) return ERROR_PKCS12;
    claro.resize(static_cast<std::size_t>(escritos + finales));
    // PKCS#7 padding, checked by hand so a wrong password is caught here.
    if (claro.empty() || claro.size() % 8 != 0) return ERROR_PKCS12;
    const std::uint8_t relleno = claro.back();
    if (relleno < 1 || relleno > 8) return ERROR_PKCS12;
    for (std::size_t i = claro.size() - relleno; i < claro.size(); ++i)
        if (claro[i] != relleno) return ERROR_PKCS12;
    claro.resize(claro.size() - relleno);
    return std::nullopt;
}

void sha1(EVP_MD_CTX* ctx, const EVP_MD* md, Bytes a, Bytes b, std::uint8_t* out) {
    unsigned int n = 0;
    if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, a.data(), a.size()) != 1 ||
        (!b.empty() && EVP_DigestUpdate(ctx, b.data(), b.size()) != 1) || EVP_DigestFinal_ex(ctx, out, &n) != 1) {
        ERR_clear_error();
        throw std::runtime_error("SHA-1 no disponible");
    }
}

}  // namespace

BytesSecretos password_bmp(std::string_view password) {
    BytesSecretos out;
    out.reserve(password.size() * 2 + 2);
    auto unidad = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    };
    std::size_t i = 0;
    while (i < password.size()) {
        // A malformed sequence stands for U+FFFD (the page only sends valid text).
        char32_t cp;
        std::size_t largo = leer_utf8(password, i, cp);
        if (largo == 0) {
            cp = 0xFFFD;
            largo = 1;
        }
        i += largo;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unidad(0xD800 + (cp >> 10));
            unidad(0xDC00 + (cp & 0x3FF));
        } else {
            unidad(cp);
        }
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

BytesSecretos derivar_clave_pkcs12(std::span<const std::uint8_t> password, std::span<const std::uint8_t> sal,
                                   std::uint8_t id, std::uint32_t iteraciones, std::size_t largo) {
    constexpr std::size_t U = 20, V = 64;
    auto extendido = [](Bytes origen, BytesSecretos& destino) {
        if (origen.empty()) return;
        const std::size_t total = V * ((origen.size() + V - 1) / V);
        for (std::size_t i = 0; i < total; ++i) destino.push_back(origen[i % origen.size()]);
    };
    BytesSecretos i_bloques;
    i_bloques.reserve(V * ((sal.size() + V - 1) / V) + V * ((password.size() + V - 1) / V));
    extendido(sal, i_bloques);
    extendido(password, i_bloques);
    const BytesSecretos d(V, id);

    PtrOpenssl<EVP_MD> md(EVP_MD_fetch(nullptr, "SHA1", nullptr));
    PtrOpenssl<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    if (!md || !ctx) {
        ERR_clear_error();
        throw std::runtime_error("SHA-1 no disponible");
    }
    BytesSecretos salida;
    salida.reserve(largo + V + i_bloques.size());
    BytesSecretos a;
    a.reserve(V + i_bloques.size());
    std::array<std::uint8_t, V> b{};
    while (salida.size() < largo) {
        if (iteraciones == 0) {
            // No hashing at all: A is D || I as it stands.
            a.assign(d.begin(), d.end());
            a.insert(a.end(), i_bloques.begin(), i_bloques.end());
        } else {
            a.assign(U, 0);
            sha1(ctx.get(), md.get(), d, i_bloques, a.data());
            for (std::uint32_t k = 1; k < iteraciones; ++k)
                sha1(ctx.get(), md.get(), Bytes(a.data(), U), {}, a.data());
        }
        for (std::size_t k = 0; k < V; ++k) b[k] = a[k % U];
        for (std::size_t j = 0; j + V <= i_bloques.size(); j += V) {
            unsigned acarreo = 1;
            for (std::size_t k = V; k-- > 0;) {
                const unsigned suma = i_bloques[j + k] + b[k] + acarreo;
                i_bloques[j + k] = static_cast<std::uint8_t>(suma);
                acarreo = suma >> 8;
            }
        }
        salida.insert(salida.end(), a.begin(), a.end());
    }
    OPENSSL_cleanse(b.data(), b.size());
    salida.resize(largo);
    return salida;
}

Res<LlavePrivada> descifrar_llave(std::span<const std::uint8_t> k, std::string_view password) {
    const std::string algoritmo = algoritmo_de(k);
    if (algoritmo == OID_PBES2) return descifrar_pbes2(k, password);
    if (algoritmo == OID_PKCS12_3DES) {
        BytesSecretos claro;
        if (auto razon = descifrar_pkcs12(k, password, claro)) return fallo(*razon);
        auto llave = leer_llave_rsa(claro);
        if (!llave) return fallo("El .key se descifró pero no pudo parsearse como RSA: " + llave.error());
        return LlavePrivada(std::move(*llave));
    }
    if (!algoritmo.empty())
        return fallo("Formato de .key no soportado (OID: " + algoritmo + "). Contacta al desarrollador.");
    auto llave = leer_llave_rsa(k);
    if (!llave) return fallo("Error leyendo .key sin cifrado: " + llave.error());
    return LlavePrivada(std::move(*llave));
}

Res<std::string> inspeccionar_llave(std::span<const std::uint8_t> k) {
    auto externo = leer_tlv_der(k);
    if (!externo) return fallo(externo.error());
    auto alg = leer_tlv_der(externo->contenido);
    if (!alg) return fallo(alg.error());
    char hex[8];
    if (alg->tag != DER_SEQUENCE) {
        std::snprintf(hex, sizeof hex, "%02X", alg->tag);
        return fallo(std::string("Estructura inesperada: tag=0x") + hex);
    }
    auto oid = leer_tlv_der(alg->contenido);
    if (!oid) return fallo(oid.error());
    if (oid->tag != DER_OID) {
        std::snprintf(hex, sizeof hex, "%02X", oid->tag);
        return fallo(std::string("Se esperaba OID, encontrado tag=0x") + hex);
    }
    return "OID: " + oid_a_texto(oid->contenido);
}

}  // namespace corvan::sat
