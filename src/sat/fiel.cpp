/*
 * Decides whether a certificate and key form a usable e.firma and summarises the holder.
 * cargar_fiel reads the files and hands the bytes to resumir_fiel, which parses the certificate,
 * checks its identifier and key usage, decrypts the key, compares both public keys and only then
 * builds the summary. The first failure ends the chain, so its order decides which error the user
 * sees. cargar_fiel_para_firmar is a shorter route that reads and decrypts but makes no summary.
 * Text from the subject passes through valor_texto, which yields an empty string for what it
 * cannot read.
 */
#include "sat/fiel.h"

#include "db.h"
#include "sat/archivo.h"
#include "sat/fecha.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace corvan::sat {

namespace {

constexpr std::string_view PREFIJO_CER = "No se pudo leer el .cer: ";
constexpr std::string_view PREFIJO_KEY = "Contraseña incorrecta o .key inválido: ";
constexpr std::string_view PREFIJO_NO_EFIRMA = "El certificado no es una e.firma: ";

bool es_espacio_unicode(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Code point starting at byte i of valid UTF-8, and its length.
std::uint32_t punto_en(std::string_view s, std::size_t i, std::size_t& largo) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        largo = 1;
        return c;
    }
    // The first byte gives the length, and each following byte adds six bits. For C2 A0, k is 2
    // and v goes from 0x02 to (0x02 << 6) | 0x20 = 0xA0, a no-break space.
    const std::size_t k = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::uint32_t v = k == 2 ? (c & 0x1F) : k == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t j = 1; j < k && i + j < s.size(); ++j) v = (v << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    largo = k;
    return v;
}

// The value as text when its ASN.1 type is one we read as text and its bytes are valid UTF-8;
// otherwise empty (a BMPString organisation therefore counts as no organisation).
std::string valor_texto(const AtributoNombre& a) {
    switch (a.tipo) {
        case 0x0C: case 0x12: case 0x13: case 0x16: break;  // UTF8, Numeric, Printable, IA5
        default: return {};
    }
    const std::string_view v(reinterpret_cast<const char*>(a.valor.data()), a.valor.size());
    // Must come before trimming, because punto_en relies on valid UTF-8.
    if (!es_utf8_valido(v)) return {};
    return std::string(recortar_espacios(v));
}

// Returns at least one piece, even for empty text, so callers may use piezas[0] unchecked. Each
// piece is trimmed, and a trailing slash adds an empty one.
std::vector<std::string> partir_por_diagonal(std::string_view s) {
    std::vector<std::string> piezas;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t p = s.find('/', inicio);
        piezas.emplace_back(recortar_espacios(s.substr(inicio, p == std::string_view::npos ? s.npos : p - inicio)));
        if (p == std::string_view::npos) break;
        inicio = p + 1;
    }
    return piezas;
}

// The subject's unique identifier as the summary reads it: the last one, as text.
std::string identificador_unico(const Certificado& c) {
    std::string identificador;
    // A later match replaces an earlier one even when valor_texto returns empty, so an unreadable
    // last identifier leaves no identifier.
    for (const auto& rdn : c.sujeto)
        for (const auto& a : rdn)
            if (a.oid == "2.5.4.45") identificador = valor_texto(a);
    return identificador;
}

// Advances i past the letter it accepts, one byte for A-Z or & and two for Ñ, and leaves i alone
// otherwise.
bool es_letra_rfc(std::string_view s, std::size_t& i) {
    if (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || s[i] == '&')) {
        ++i;
        return true;
    }
    if (s.substr(i).starts_with("\xC3\x91")) {  // Ñ
        i += 2;
        return true;
    }
    return false;
}

}  // namespace

bool tiene_forma_de_rfc(std::string_view s) {
    // Three letters (legal person) or four (natural person), the date as six digits, then the
    // three characters of the homoclave.
    std::size_t i = 0, letras = 0;
    while (letras < 4 && es_letra_rfc(s, i)) ++letras;
    // The loop can stop at three or four letters without ambiguity because the date that follows
    // holds only digits. "ABC010203XY1" has 3 letters, digits up to byte 9 and ends at byte 12.
    if (letras < 3) return false;
    for (int k = 0; k < 6; ++k, ++i)
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    for (int k = 0; k < 3; ++k, ++i)
        if (i >= s.size() || !((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9'))) return false;
    // Rejects text that continues after a well-formed RFC.
    return i == s.size();
}

Res<void> verificar_efirma(const Certificado& c) {
    const std::string identificador = identificador_unico(c);
    const std::vector<std::string> piezas = partir_por_diagonal(identificador);
    if (!tiene_forma_de_rfc(piezas[0]))
        return fallo(std::string(PREFIJO_NO_EFIRMA) +
                     "su identificador único (x500UniqueIdentifier) no lleva un RFC");
    // Without the extension every use is allowed; the SAT's certificates always carry it.
    const std::uint32_t usos = X509_get_key_usage(c.x509.get());
    // Keeps errors from decoding the extensions out of OpenSSL's per-thread queue, where a later
    // failure could pick them up.
    ERR_clear_error();
    // Either bit is enough. When the extension is absent X509_get_key_usage returns all bits set,
    // which passes this test.
    if ((usos & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0)
        return fallo(std::string(PREFIJO_NO_EFIRMA) + "su uso de llave no permite firmar");
    return {};
}

// The result is a view into the caller's text, which must outlive it. Text made only of spaces
// comes back empty.
std::string_view recortar_espacios(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = 0;
        if (!es_espacio_unicode(punto_en(s, i, n))) break;
        i += n;
    }
    s.remove_prefix(i);
    // Backwards: find the start of the last code point each time.
    while (!s.empty()) {
        // Continuation bytes have the form 10xxxxxx, so this steps back to the lead byte. For a
        // final E3 80 80 (U+3000) it moves two bytes and the trim removes all three.
        std::size_t inicio = s.size() - 1;
        while (inicio > 0 && (static_cast<unsigned char>(s[inicio]) & 0xC0) == 0x80) --inicio;
        std::size_t n = 0;
        if (!es_espacio_unicode(punto_en(s, inicio, n))) break;
        s.remove_suffix(s.size() - inicio);
    }
    return s;
}

// A readable, non-empty organisation makes the holder "Moral"; without one it is "Física". Nothing
// is rejected here: the e.firma checks belong to verificar_efirma.
FielInfo resumir_certificado(const Certificado& c, std::int64_t ahora) {
    std::string nombre_comun, nombre_personal, organizacion;
    for (const auto& rdn : c.sujeto) {
        for (const auto& a : rdn) {
            const std::string v = valor_texto(a);
            if (a.oid == "2.5.4.3") {
                nombre_comun = v;
            } else if (a.oid == "2.5.4.41" || a.oid == "2.5.4.4") {
                // The first non-empty name or surname is kept, whereas for the common name and the
                // organisation the last attribute wins, even if empty.
                if (nombre_personal.empty()) nombre_personal = v;
            } else if (a.oid == "2.5.4.10") {
                organizacion = v;
            }
        }
    }
    const std::string identificador = identificador_unico(c);
    const std::vector<std::string> piezas = partir_por_diagonal(identificador);
    FielInfo info;
    if (!organizacion.empty()) {
        info.tipo = "Moral";
        info.nombre = organizacion;
        info.rfc = piezas[0];
        // The second piece is taken as the representative's RFC on length alone: 12 bytes or more,
        // the shortest an RFC can be.
        if (piezas.size() >= 2 && piezas[1].size() >= 12) info.rfc_representante = piezas[1];
    } else {
        info.tipo = "Física";
        if (!identificador.empty()) {
            info.rfc = piezas[0];
        } else {
            // Fallback for an empty identifier: the common name up to its first slash, or all of
            // it when there is none. Calls through resumir_fiel do not get here, since
            // verificar_efirma has already required an RFC.
            const std::string_view cn = nombre_comun;
            info.rfc = std::string(recortar_espacios(cn.substr(0, cn.find('/'))));
        }
        info.nombre = nombre_personal.empty() ? nombre_comun : nombre_personal;
    }
    // Both ends count as valid, so the certificate is still current in the second it expires.
    info.vigente = c.no_antes <= ahora && ahora <= c.no_despues;
    info.fecha_vencimiento = fecha_rfc2822(c.no_despues);
    return info;
}

Res<FielInfo> resumir_fiel(std::span<const std::uint8_t> cer, std::span<const std::uint8_t> key,
                           std::string_view password, std::int64_t ahora) {
    auto cert = leer_certificado(cer);
    if (!cert) return fallo(std::string(PREFIJO_CER) + cert.error());
    // This text already carries its own prefix, unlike those from leer_certificado and
    // descifrar_llave.
    if (auto e = verificar_efirma(*cert); !e) return fallo(e.error());
    auto llave = descifrar_llave(key, password);
    if (!llave) return fallo(std::string(PREFIJO_KEY) + llave.error());
    // A key that opens but belongs to another certificate would pass here and be refused by the
    // SAT at the first signed request; say so now.
    EVP_PKEY* publica = X509_get0_pubkey(cert->x509.get());
    // EVP_PKEY_eq returns 0 for different keys and negative values when it cannot compare them, so
    // only 1 counts as a match. publica is borrowed from the certificate and must not be freed.
    if (!publica || EVP_PKEY_eq(publica, llave->pkey()) != 1) {
        ERR_clear_error();
        return fallo(std::string(PREFIJO_KEY) + std::string(ERROR_LLAVE_AJENA));
    }
    return resumir_certificado(*cert, ahora);
}

Res<FielInfo> cargar_fiel(const std::string& cer_path, const std::string& key_path, std::string_view password) {
    auto cer = leer_archivo(cer_path);
    if (!cer) return fallo(cer.error());
    auto key = leer_archivo(key_path);
    if (!key) return fallo(key.error());
    // The clock is read here, once, so resumir_fiel itself depends only on its arguments.
    return resumir_fiel(*cer, *key, password, ahora_utc());
}

Res<FielParaFirmar> cargar_fiel_para_firmar(const std::string& cer_path, const std::string& key_path,
                                            std::string_view password) {
    auto cer = leer_archivo(cer_path);
    if (!cer) return fallo(cer.error());
    auto key = leer_archivo(key_path);
    if (!key) return fallo(key.error());
    auto llave = descifrar_llave(*key, password);
    if (!llave) return fallo(llave.error());
    // The certificate bytes are copied while the key is moved, leaving the returned struct as the
    // key's only holder.
    return FielParaFirmar{std::vector<std::uint8_t>(cer->begin(), cer->end()), std::move(*llave)};
}

}  // namespace corvan::sat
