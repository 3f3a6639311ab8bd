/*
 * Builds the signed SOAP request that asks the SAT for a token. The current time gives a
 * five-minute Timestamp, whose digest goes into SignedInfo; the private key signs that, and the
 * envelope is then assembled around the pieces. The order matters: the signature covers these
 * exact texts, so they go into the envelope unchanged. The expiry is returned beside the XML.
 */
#include "sat/autenticacion.h"

#include <array>
#include <cstdio>

#include <openssl/rand.h>

#include "sat/certificado.h"
#include "sat/constantes.h"
#include "sat/firma.h"

namespace corvan::sat {

namespace {

constexpr std::string_view WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr std::string_view WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr std::string_view X509V3 =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";
constexpr std::string_view BASE64_BINARY =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_desde_dias(std::int64_t z, std::int64_t& anio, unsigned& mes, unsigned& dia) {
    // Moves the origin to 0000-03-01. With years starting in March, the leap day falls at the end
    // and the month arithmetic needs no special case.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. For 1970-01-01, doe is 135080 and yoe is
    // 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and each run of five has 153 days. Day 306 gives mp 10, which
    // becomes January 1.
    const unsigned mp = (5 * doy + 2) / 153;
    dia = doy - (153 * mp + 2) / 5 + 1;
    mes = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March year before, hence the 1: 369 + 4 * 400 + 1 = 1970.
    anio = static_cast<std::int64_t>(yoe) + era * 400 + (mes <= 2 ? 1 : 0);
}

}  // namespace

std::string fecha_iso_milisegundos(std::int64_t ms) {
    // Rounds down for times before 1970 too: -1 ms gives second -1 and 999 ms, so the text ends in
    // 23:59:59.999Z on 1969-12-31.
    std::int64_t seg = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const auto milis = static_cast<unsigned>(ms - seg * 1000);
    std::int64_t dias = seg >= 0 ? seg / 86400 : (seg - 86399) / 86400;
    const auto en_dia = static_cast<unsigned>(seg - dias * 86400);
    std::int64_t anio;
    unsigned mes, dia;
    civil_desde_dias(dias, anio, mes, dia);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<long long>(anio), mes, dia,
                  en_dia / 3600, en_dia / 60 % 60, en_dia % 60, milis);
    return buf;
}

std::string uuid_v4() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        // The generator never fails on a seeded system; without it there is no safe identifier.
        RAND_priv_bytes(b.data(), static_cast<int>(b.size()));
    }
    // Fixes the version digit at 4 and, in the next line, the variant bits at 10: 0xFF becomes
    // 0x4F and 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Dashes before these bytes give the groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += HEX[b[i] >> 4];
        s += HEX[b[i] & 15];
    }
    return s;
}

// Joins the parts as given, with no escaping, so each must already be valid XML or Base64.
std::string construir_autentica(std::string_view timestamp, std::string_view signed_info, std::string_view firma,
                                std::string_view certificado_b64, std::string_view id_token) {
    std::string s;
    s.reserve(timestamp.size() + signed_info.size() + firma.size() + certificado_b64.size() + 1600);
    s += R"(<?xml version="1.0" encoding="UTF-8"?>)";
    s += R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" xmlns:u=")";
    s += WSU;
    s += R"("><s:Header><o:Security xmlns:o=")";
    s += WSSE;
    s += R"(" s:mustUnderstand="1">)";
    s += timestamp;
    s += R"(<o:BinarySecurityToken u:Id=")";
    s += id_token;
    s += R"(" ValueType=")";
    s += X509V3;
    s += R"(" EncodingType=")";
    s += BASE64_BINARY;
    s += R"(">)";
    s += certificado_b64;
    s += "</o:BinarySecurityToken>";
    s += R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#">)";
    s += signed_info;
    s += "<SignatureValue>";
    s += firma;
    s += "</SignatureValue>";
    s += R"(<KeyInfo><o:SecurityTokenReference><o:Reference ValueType=")";
    s += X509V3;
    // Must name the same id as the BinarySecurityToken above, so that the signature leads to its
    // certificate.
    s += R"(" URI="#)";
    s += id_token;
    s += R"("/></o:SecurityTokenReference></KeyInfo>)";
    s += "</Signature></o:Security></s:Header>";
    s += R"(<s:Body><Autentica xmlns=")";
    s += NS_AUTENTICACION;
    s += R"("/></s:Body></s:Envelope>)";
    return s;
}

Res<PeticionAutentica> crear_peticion_autentica(std::span<const std::uint8_t> certificado, const LlavePrivada& llave,
                                                std::int64_t ahora_ms) {
    const std::string certificado_b64 = base64(certificado);
    const std::string creado = fecha_iso_milisegundos(ahora_ms);
    // 300,000 ms are five minutes: created at 12:00:00.000, it expires at 12:05:00.000.
    std::string expira = fecha_iso_milisegundos(ahora_ms + 300'000);
    // Only proves the .cer is a certificate; the token carries its bytes as they were read.
    if (auto c = leer_certificado(certificado); !c) return fallo("Error leyendo cer: " + c.error());
    const std::string id_token = "uuid-" + uuid_v4() + "-1";
    // Declares its own u prefix although the envelope does too, as this text is hashed by itself.
    // Any change to it after the digest would break the signature.
    std::string timestamp = "<u:Timestamp xmlns:u=\"";
    timestamp += WSU;
    timestamp += "\" u:Id=\"_0\"><u:Created>" + creado + "</u:Created><u:Expires>" + expira +
                 "</u:Expires></u:Timestamp>";
    // "#_0" points to the Timestamp's u:Id; the two must change together.
    const std::string signed_info = construir_signed_info("#_0", digest_sha1_base64(timestamp));
    auto firma = firmar_sha1_base64(llave, signed_info);
    if (!firma) return fallo(firma.error());
    return PeticionAutentica{construir_autentica(timestamp, signed_info, *firma, certificado_b64, id_token),
                             std::move(expira)};
}

}  // namespace corvan::sat
