/*
 * Reads, checks and creates minisign keys and signatures on top of libsodium. Each file format is
 * text whose key and signature lines are Base64 of fixed-size binary records, so the readers
 * decode, split into lines, decode again and check the size before using any offset.
 * leer_clave_publica yields the key that verificar_firma needs, while generar_par_claves produces
 * the secret text that firmar accepts. The two readers of public data expect the whole file
 * wrapped in a further Base64 layer; firmar takes and returns plain file text, so its result must
 * pass through a_base64 before verificar_firma can read it.
 */
#include "shell/minisign.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <sodium.h>

namespace corvan::shell {

namespace {

constexpr std::string_view PREFIJO_NO_CONFIABLE = "untrusted comment: ";
constexpr std::string_view PREFIJO_CONFIABLE = "trusted comment: ";

// Called at the start of the functions that use libsodium directly, so callers need no set-up
// step. sodium_init answers 1 when the library was already initialised, hence only a negative
// result is a failure.
void iniciar_sodium() {
    static std::once_flag una;
    std::call_once(una, [] {
        if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be signed or checked
    });
}

// The lines of a small text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lineas(std::string_view t) {
    // The views point into the caller's text, which must outlive them. "a\r\nb\n" gives "a" and
    // "b": a final line end adds no empty line, though an empty line in the middle is kept.
    std::vector<std::string_view> out;
    while (!t.empty()) {
        const auto p = t.find('\n');
        std::string_view l = t.substr(0, p);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        out.push_back(l);
        if (p == std::string_view::npos) break;
        t.remove_prefix(p + 1);
    }
    return out;
}

std::string id_hex(const std::array<unsigned char, 8>& id) {
    std::uint64_t v = 0;
    // The id is read as a little-endian number, so the last byte goes in first. Bytes 01 00 00 00
    // 00 00 00 00 print as 0000000000000001; the buffer's 17th place is the terminator.
    for (int i = 7; i >= 0; --i) v = (v << 8) | id[static_cast<std::size_t>(i)];
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIX64, v);
    return buf;
}

}  // namespace

std::string a_base64(std::string_view datos) {
    iniciar_sodium();
    // The computed length includes a terminating zero, which the resize below drops: 3 bytes need
    // 5 places and leave 4 characters.
    std::string out(sodium_base64_encoded_len(datos.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(datos.data()), datos.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

Res<std::string> de_base64(std::string_view texto) {
    iniciar_sodium();
    // Four characters carry at most three bytes, and the extra 3 cover the rounding: 8 characters
    // get 9 places for at most 6 bytes. `n` later cuts the string to the real length.
    std::string out(texto.size() / 4 * 3 + 3, '\0');
    std::size_t n = 0;
    const char* fin = nullptr;
    // Line ends are skipped. Because `fin` is passed, libsodium can succeed after stopping at a
    // foreign character, so the comparison with the end of the text is what rejects trailing
    // rubbish.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), texto.data(), texto.size(),
                          "\r\n", &n, &fin, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fin != texto.data() + texto.size())
        return fallo("invalid Base64 text");
    out.resize(n);
    return out;
}

Res<ClavePublica> leer_clave_publica(std::string_view base64) {
    auto archivo = de_base64(base64);
    if (!archivo) return fallo("invalid public key: the setting is not Base64 text");
    const auto ls = lineas(*archivo);
    if (ls.size() < 2 || !ls[0].starts_with(PREFIJO_NO_CONFIABLE))
        return fallo("invalid public key: not a minisign public-key file");
    auto bin = de_base64(ls[1]);
    // The record is 42 bytes: "Ed" at 0, the key id at 2 and the public key at 10. The exact size
    // check is what keeps the two copies below within bounds.
    if (!bin || bin->size() != 2 + 8 + 32 || bin->compare(0, 2, "Ed") != 0)
        return fallo("invalid public key: not an Ed25519 minisign key");
    ClavePublica c;
    std::memcpy(c.id.data(), bin->data() + 2, 8);
    std::memcpy(c.pk.data(), bin->data() + 10, 32);
    return c;
}

Res<std::string> verificar_firma(const ClavePublica& clave, std::string_view datos, std::string_view firma_base64) {
    iniciar_sodium();
    auto archivo = de_base64(firma_base64);
    if (!archivo) return fallo("invalid signature: the signature is not Base64 text");
    const auto ls = lineas(*archivo);
    if (ls.size() < 4 || !ls[0].starts_with(PREFIJO_NO_CONFIABLE) || !ls[2].starts_with(PREFIJO_CONFIABLE))
        return fallo("invalid signature: not a minisign signature file");
    auto bin = de_base64(ls[1]);
    if (!bin || bin->size() != 2 + 8 + 64) return fallo("invalid signature: malformed signature line");
    // "ED" means the signature covers the BLAKE2b hash of the data, "Ed" the data itself. The
    // record is 74 bytes, with the id at 2 and the signature at 10.
    const bool prehash = bin->compare(0, 2, "ED") == 0;
    if (!prehash && bin->compare(0, 2, "Ed") != 0) return fallo("invalid signature: unknown signature algorithm");
    // The id is only a label: a mismatch gives a clearer error, but a match proves nothing until
    // the signature verifies.
    if (std::memcmp(bin->data() + 2, clave.id.data(), 8) != 0)
        return fallo("the update was signed with another key than the configured public key");
    // Points into `bin`, which must stay unchanged until the global signature has been checked
    // too.
    const auto* firma = reinterpret_cast<const unsigned char*>(bin->data() + 10);

    int rc;
    if (prehash) {
        unsigned char h[crypto_generichash_BYTES_MAX];
        crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), nullptr, 0);
        rc = crypto_sign_verify_detached(firma, h, sizeof h, clave.pk.data());
    } else {
        rc = crypto_sign_verify_detached(firma, reinterpret_cast<const unsigned char*>(datos.data()), datos.size(),
                                         clave.pk.data());
    }
    if (rc != 0) return fallo("the update's signature does not verify with the configured public key");

    auto global = de_base64(ls[3]);
    if (!global || global->size() != 64) return fallo("invalid signature: malformed global signature");
    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // prefix. This ties the comment to this one signature, so a comment taken from another file
    // fails. The untrusted comment in the first line is covered by neither signature.
    const std::string_view confiable = ls[2].substr(PREFIJO_CONFIABLE.size());
    std::string firmado(reinterpret_cast<const char*>(firma), 64);
    firmado.append(confiable);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(firmado.data()), firmado.size(),
                                    clave.pk.data()) != 0)
        return fallo("the trusted comment of the update's signature does not verify with the configured public key");
    return std::string(confiable);
}

ParClaves generar_par_claves() {
    iniciar_sodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    std::array<unsigned char, 8> id;
    randombytes_buf(id.data(), id.size());

    std::string pub = "Ed";
    pub.append(reinterpret_cast<const char*>(id.data()), 8);
    pub.append(reinterpret_cast<const char*>(pk), sizeof pk);

    // Unencrypted secret-key file: algorithm, no key derivation, BLAKE2b checksum, an unused
    // salt and limits, then key id, secret key and checksum.
    std::string sec = "Ed";
    // The explicit length is needed, since a literal read as a C string would end at its first
    // zero and append nothing.
    sec.append("\0\0", 2);
    sec.append("B2");
    // These 48 zero bytes bring the header to 54, the offset where firmar expects the key id; the
    // secret key follows at 62 and the checksum at 126.
    sec.append(32 + 8 + 8, '\0');
    std::string cuerpo(reinterpret_cast<const char*>(id.data()), 8);
    cuerpo.append(reinterpret_cast<const char*>(sk), sizeof sk);
    unsigned char chk[32];
    std::string a_sumar = "Ed" + cuerpo;
    crypto_generichash(chk, sizeof chk, reinterpret_cast<const unsigned char*>(a_sumar.data()), a_sumar.size(),
                       nullptr, 0);
    sec += cuerpo;
    sec.append(reinterpret_cast<const char*>(chk), sizeof chk);
    // sodium_memzero is used because a compiler may drop a plain memset on memory that is not read
    // again. It must come after the checksum and `sec` have been built from these buffers.
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(cuerpo.data(), cuerpo.size());
    sodium_memzero(a_sumar.data(), a_sumar.size());

    ParClaves par;
    par.publica = std::string(PREFIJO_NO_CONFIABLE) + "minisign public key " + id_hex(id) + "\n" + a_base64(pub) + "\n";
    par.secreta = std::string(PREFIJO_NO_CONFIABLE) + "minisign secret key\n" + a_base64(sec) + "\n";
    sodium_memzero(sec.data(), sec.size());
    return par;
}

Res<std::string> firmar(std::string_view secreta, std::string_view datos, std::string_view comentario_confiable) {
    iniciar_sodium();
    // A line break would split the comment and push the global signature off the fourth line,
    // where verificar_firma looks for it.
    if (comentario_confiable.find('\n') != std::string_view::npos) return fallo("the trusted comment must be one line");
    const auto ls = lineas(secreta);
    if (ls.size() < 2) return fallo("not a minisign secret-key file");
    auto bin = de_base64(ls[1]);
    constexpr std::size_t TAM = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;
    // TAM is 158 bytes, the record generar_par_claves writes; the fixed offsets below rely on this
    // check.
    if (!bin || bin->size() != TAM || bin->compare(0, 2, "Ed") != 0) return fallo("not a minisign secret-key file");
    if (bin->compare(2, 2, std::string("\0\0", 2)) != 0) return fallo("encrypted secret keys are not supported");
    const char* id = bin->data() + 54;
    const auto* sk = reinterpret_cast<const unsigned char*>(bin->data() + 62);

    unsigned char chk[32];
    std::string a_sumar = "Ed" + std::string(id, 8 + 64);
    crypto_generichash(chk, sizeof chk, reinterpret_cast<const unsigned char*>(a_sumar.data()), a_sumar.size(),
                       nullptr, 0);
    sodium_memzero(a_sumar.data(), a_sumar.size());
    // The checksum covers "Ed", the id and the secret key, so a damaged key file is refused before
    // it signs anything.
    if (std::memcmp(chk, bin->data() + 126, 32) != 0) {
        sodium_memzero(bin->data(), bin->size());
        return fallo("the secret key's checksum does not match");
    }

    unsigned char h[crypto_generichash_BYTES_MAX];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), nullptr, 0);
    unsigned char firma[crypto_sign_BYTES];
    crypto_sign_detached(firma, nullptr, h, sizeof h, sk);
    // Signatures made here are prehashed, hence "ED", although the key record itself is marked
    // "Ed".
    std::string linea_firma = "ED" + std::string(id, 8) + std::string(reinterpret_cast<char*>(firma), sizeof firma);
    std::string global_datos(reinterpret_cast<char*>(firma), sizeof firma);
    global_datos.append(comentario_confiable);
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_datos.data()),
                         global_datos.size(), sk);
    // `id` and `sk` point into this buffer, so it can be wiped only after both signatures and the
    // signature line exist.
    sodium_memzero(bin->data(), bin->size());

    return std::string(PREFIJO_NO_CONFIABLE) + "signature from minisign secret key\n" + a_base64(linea_firma) + "\n" +
           std::string(PREFIJO_CONFIABLE) + std::string(comentario_confiable) + "\n" +
           a_base64(std::string(reinterpret_cast<char*>(global), sizeof global)) + "\n";
}

}  // namespace corvan::shell
