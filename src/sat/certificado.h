// The e.firma certificate (.cer, DER X.509). OpenSSL decides whether the bytes are a certificate
// and supplies its public key; the names, serial number and validity are read by our own DER
// walk so their text never depends on the library's formatting.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "sat/openssl_util.h"

namespace corvan::sat {

struct AtributoNombre {
    std::string oid;                 // dotted text of the attribute type
    std::uint8_t tipo = 0;           // the value's ASN.1 tag (0x0C UTF8String, 0x1E BMPString, ...)
    std::vector<std::uint8_t> valor; // the value's content bytes
};

// A distinguished name: relative distinguished names in certificate order, each with its
// attributes in order.
using NombreX509 = std::vector<std::vector<AtributoNombre>>;

struct Certificado {
    NombreX509 emisor;
    NombreX509 sujeto;
    std::vector<std::uint8_t> serie;  // content octets of serialNumber
    std::int64_t no_antes = 0;        // seconds since 1970-01-01 UTC
    std::int64_t no_despues = 0;
    PtrOpenssl<X509> x509;
};

// What leer_certificado answers for a certificate in PEM text (after the caller's own words).
inline constexpr std::string_view ERROR_CER_PEM =
    "el archivo es un certificado en texto PEM; se espera el .cer binario (DER) que entrega el SAT";

// One DER certificate from the start of the bytes (anything after it is ignored). The error is
// the reader's diagnostic alone; each caller puts its own words in front.
Res<Certificado> leer_certificado(std::span<const std::uint8_t> der);

// The issuer or subject as text: RDNs joined by ", ", multi-valued ones by " + ", each attribute
// TYPE=value with the value as it stands (no RFC 4514 escaping). A string value that is not
// valid text turns the whole name into "<X509Error: Invalid X.509 name>".
std::string nombre_x509_a_texto(const NombreX509& nombre);

// Short name of an attribute type (CN, O, serialNumber, ...) or its dotted OID.
std::string nombre_corto_atributo(const std::string& oid);

// The serial number's octets as one unsigned number in decimal.
std::string serie_decimal(const Certificado& c);

}  // namespace corvan::sat
