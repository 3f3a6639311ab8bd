/*
 * Turns the bytes of a binary certificate into a Certificado and writes its names and serial
 * number as text. leer_certificado refuses PEM, lets OpenSSL parse the bytes and passes the part
 * it consumed to recorrer, which reads the same structure again element by element. Each read
 * starts from the resto of the element before it, so the reads must keep the order of the
 * certificate's fields. The text functions work later from stored tags and raw bytes, so a badly
 * encoded string shows up when a name is written, not when the certificate is read.
 */
#include "sat/certificado.h"

#include <string_view>
#include <utility>

#include <openssl/err.h>

#include "db.h"
#include "sat/der.h"
#include "sat/fecha.h"
#include "texto/utf8.h"

namespace corvan::sat {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::string estructura_invalida() { return "estructura de certificado no reconocida"; }

// Whether the bytes are PEM text: "-----BEGIN" after an optional UTF-8 BOM and blank lines. Many
// tools export certificates that way; the DER reader would only say "nested asn1 error".
bool es_pem(Bytes datos) {
    std::string_view t(reinterpret_cast<const char*>(datos.data()), datos.size());
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    const std::size_t inicio = t.find_first_not_of(" \t\r\n");
    // Input that is empty or all blanks gives npos, which must be ruled out first because substr
    // would throw on it.
    return inicio != std::string_view::npos && t.substr(inicio).starts_with("-----BEGIN");
}

// Reads one element and insists on its tag. Broken lengths keep the DER reader's own message; a
// well-formed element of another type gives the general structure error.
Res<ElementoDer> esperar(Bytes datos, std::uint8_t tag) {
    auto e = leer_tlv_der(datos);
    if (!e) return fallo(e.error());
    if (e->tag != tag) return fallo(estructura_invalida());
    return e;
}

// The outer loop takes one SET per relative name, the inner one SEQUENCE per attribute. Both end
// because every element read takes at least two bytes off what is left. Empty content gives an
// empty name, not an error.
Res<NombreX509> leer_nombre(Bytes contenido) {
    NombreX509 nombre;
    Bytes resto = contenido;
    while (!resto.empty()) {
        auto rdn = esperar(resto, DER_SET);
        if (!rdn) return fallo(rdn.error());
        resto = rdn->resto;
        std::vector<AtributoNombre> atributos;
        Bytes dentro = rdn->contenido;
        while (!dentro.empty()) {
            auto par = esperar(dentro, DER_SEQUENCE);
            if (!par) return fallo(par.error());
            dentro = par->resto;
            auto oid = esperar(par->contenido, DER_OID);
            if (!oid) return fallo(oid.error());
            // The value's tag is not checked, since the string type varies; it is stored so that
            // nombre_x509_a_texto can choose how to write the bytes.
            auto valor = leer_tlv_der(oid->resto);
            if (!valor) return fallo(valor.error());
            // The value is copied, so the name stays good after the input buffer is gone.
            atributos.push_back(AtributoNombre{oid_a_texto(oid->contenido), valor->tag,
                                               {valor->contenido.begin(), valor->contenido.end()}});
        }
        nombre.push_back(std::move(atributos));
    }
    return nombre;
}

// Our walk of the parts we read: Certificate { tbsCertificate { [0] version?, serialNumber,
// signature, issuer, validity, subject, ... }, ... }.
Res<Certificado> recorrer(Bytes der) {
    auto cert = esperar(der, DER_SEQUENCE);
    if (!cert) return fallo(cert.error());
    auto tbs = esperar(cert->contenido, DER_SEQUENCE);
    if (!tbs) return fallo(tbs.error());
    Bytes p = tbs->contenido;
    auto primero = leer_tlv_der(p);
    if (!primero) return fallo(primero.error());
    // 0xA0 is the optional version. When it is missing, the element just read is the serial number
    // itself, so p stays put and the next line reads it again.
    if (primero->tag == 0xA0) p = primero->resto;
    auto serie = esperar(p, DER_INTEGER);
    if (!serie) return fallo(serie.error());
    auto algoritmo = esperar(serie->resto, DER_SEQUENCE);
    if (!algoritmo) return fallo(algoritmo.error());
    auto emisor = esperar(algoritmo->resto, DER_SEQUENCE);
    if (!emisor) return fallo(emisor.error());
    auto validez = esperar(emisor->resto, DER_SEQUENCE);
    if (!validez) return fallo(validez.error());
    auto sujeto = esperar(validez->resto, DER_SEQUENCE);
    if (!sujeto) return fallo(sujeto.error());
    // The dates are taken with whatever tag they carry, because X.509 allows two time types;
    // leer_tiempo_asn1 receives the tag along with the content.
    auto desde = leer_tlv_der(validez->contenido);
    if (!desde) return fallo(desde.error());
    auto hasta = leer_tlv_der(desde->resto);
    if (!hasta) return fallo(hasta.error());

    // x509 stays empty here; leer_certificado fills it once the walk has succeeded.
    Certificado c;
    auto ne = leer_nombre(emisor->contenido);
    if (!ne) return fallo(ne.error());
    auto ns = leer_nombre(sujeto->contenido);
    if (!ns) return fallo(ns.error());
    auto t0 = leer_tiempo_asn1(desde->tag, desde->contenido);
    if (!t0) return fallo(t0.error());
    auto t1 = leer_tiempo_asn1(hasta->tag, hasta->contenido);
    if (!t1) return fallo(t1.error());
    c.emisor = std::move(*ne);
    c.sujeto = std::move(*ns);
    c.serie.assign(serie->contenido.begin(), serie->contenido.end());
    c.no_antes = *t0;
    c.no_despues = *t1;
    return c;
}

// Types whose bytes are written unchanged once they pass as UTF-8. BMPString (0x1E) is absent
// because it has to be converted first.
bool es_tipo_texto_utf8(std::uint8_t t) {
    switch (t) {
        case 0x0C:  // UTF8String
        case 0x12:  // NumericString
        case 0x13:  // PrintableString
        case 0x14:  // TeletexString
        case 0x15:  // VideotexString
        case 0x16:  // IA5String
        case 0x19:  // GraphicString
        case 0x1A:  // VisibleString
        case 0x1B:  // GeneralString
        case 0x07:  // ObjectDescriptor
            return true;
        default:
            return false;
    }
}

// UTF-16 big-endian (BMPString) to UTF-8; false for an odd length or a lone surrogate.
bool utf16be_a_utf8(Bytes v, std::string& out) {
    if (v.size() % 2) return false;
    for (std::size_t i = 0; i < v.size(); i += 2) {
        std::uint32_t u = (std::uint32_t{v[i]} << 8) | v[i + 1];
        // A high surrogate needs its low half in the next two bytes. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600; the extra step of 2 then skips the second half. On
        // failure, out keeps what was already appended, so the caller must discard it.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= v.size()) return false;
            const std::uint32_t b = (std::uint32_t{v[i + 2]} << 8) | v[i + 3];
            if (b < 0xDC00 || b > 0xDFFF) return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (b - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        poner_utf8(u, out);
    }
    return true;
}

struct NombreCorto {
    std::string_view oid;
    std::string_view nombre;
};

// The usual short names of directory attribute types; anything else is written as its OID.
constexpr NombreCorto NOMBRES_CORTOS[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"1.2.840.113549.1.9.1", "Email"},
    {"2.5.4.4", "surname"},
    {"2.5.4.5", "serialNumber"},
    {"2.5.4.9", "streetAddress"},
    {"2.5.4.12", "title"},
    {"2.5.4.13", "description"},
    {"2.5.4.15", "businessCategory"},
    {"2.5.4.16", "postalAddress"},
    {"2.5.4.17", "postalCode"},
    {"2.5.4.18", "postOfficeBox"},
    {"2.5.4.20", "telephoneNumber"},
    {"2.5.4.41", "name"},
    {"2.5.4.42", "givenName"},
    {"2.5.4.43", "initials"},
    {"2.5.4.44", "generationQualifier"},
    {"2.5.4.45", "uniqueIdentifier"},
    {"2.5.4.46", "dnQualifier"},
    {"2.5.4.65", "pseudonym"},
    {"2.5.4.97", "organizationIdentifier"},
    {"0.9.2342.19200300.100.1.1", "UID"},
    {"1.2.840.113549.1.9.2", "unstructuredName"},
    {"1.2.840.113549.1.9.8", "unstructuredAddress"},
};

}  // namespace

Res<Certificado> leer_certificado(std::span<const std::uint8_t> der) {
    if (es_pem(der)) return fallo(std::string(ERROR_CER_PEM));
    // OpenSSL queues errors per thread; emptying the queue keeps an older failure from being
    // reported as this one's.
    ERR_clear_error();
    // d2i_X509 moves p past the certificate it parsed, which is how the consumed length is known
    // afterwards.
    const unsigned char* p = der.data();
    PtrOpenssl<X509> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x) return fallo(error_openssl("no es un certificado X.509 en DER"));
    // OpenSSL accepted it; what it accepts in BER forms our walk may not, and then it is refused.
    const auto largo = static_cast<std::size_t>(p - der.data());
    // The walk gets only the bytes OpenSSL consumed, so both readers look at the same certificate
    // and trailing data plays no part.
    auto c = recorrer(der.first(largo));
    if (!c) return fallo(c.error());
    c->x509 = std::move(x);
    return c;
}

std::string nombre_corto_atributo(const std::string& oid) {
    for (const auto& n : NOMBRES_CORTOS)
        if (n.oid == oid) return std::string(n.nombre);
    return oid;
}

std::string nombre_x509_a_texto(const NombreX509& nombre) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t r = 0; r < nombre.size(); ++r) {
        if (r) out += ", ";
        for (std::size_t a = 0; a < nombre[r].size(); ++a) {
            const auto& at = nombre[r][a];
            if (a) out += " + ";
            out += nombre_corto_atributo(at.oid);
            out.push_back('=');
            if (es_tipo_texto_utf8(at.tipo)) {
                const std::string_view v(reinterpret_cast<const char*>(at.valor.data()), at.valor.size());
                // Returning here drops the attributes already written: one bad value replaces the
                // whole name.
                if (!es_utf8_valido(v)) return "<X509Error: Invalid X.509 name>";
                out += v;
            } else if (at.tipo == 0x1E) {
                if (!utf16be_a_utf8(at.valor, out)) return "<X509Error: Invalid X.509 name>";
            } else {
                // Values of other types are written as upper-case hexadecimal without separators,
                // so the bytes 05 A0 become "05A0".
                for (std::uint8_t b : at.valor) {
                    out.push_back(HEX[b >> 4]);
                    out.push_back(HEX[b & 0xF]);
                }
            }
        }
    }
    return out;
}

// The sign bit is not interpreted: a single octet FF reads as 255, and a leading 00 changes
// nothing.
std::string serie_decimal(const Certificado& c) { return decimal_sin_signo(c.serie); }

}  // namespace corvan::sat
