// The pure pieces of authentication and unpacking: timestamps, token ids, the envelope, names.
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "sat/autenticacion.h"
#include "sat/desempaque.h"

using namespace corvan::sat;

TEST(Autenticacion, FechaConMilisegundos) {
    // The milliseconds are padded to three digits, so a remainder of 1 prints as .001. Adding
    // 300,000 ms, five minutes, to the last millisecond of 29 February must carry into 1 March at
    // 00:04:59.999.
    const std::vector<std::pair<std::int64_t, std::string>> casos = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1715623500123, "2024-05-13T18:05:00.123Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},  // leap day, last millisecond
        {1709251199999 + 300'000, "2024-03-01T00:04:59.999Z"},
        {4102444800001, "2100-01-01T00:00:00.001Z"},
    };
    for (const auto& [ms, texto] : casos) EXPECT_EQ(fecha_iso_milisegundos(ms), texto) << ms;
}

TEST(Autenticacion, UuidVersion4) {
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant. Uppercase digits are refused.
    const std::regex forma("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> vistos;
    for (int i = 0; i < 200; ++i) {
        const std::string u = uuid_v4();
        EXPECT_TRUE(std::regex_match(u, forma)) << u;
        vistos.insert(u);
    }
    // The set drops duplicates, so 200 entries mean that no id was repeated.
    EXPECT_EQ(vistos.size(), 200u);
}

TEST(Autenticacion, SobreExacto) {
    // The pieces are inserted as given, without escaping. The token id appears twice, as u:Id and
    // as "#uuid-x-1" in the reference; if they differed, the signature would no longer point at
    // the certificate.
    const std::string s = construir_autentica("<T/>", "<SI/>", "FIRMA==", "CERT==", "uuid-x-1");
    EXPECT_EQ(s,
              R"(<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
              R"(xmlns:u="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"><s:Header>)"
              R"(<o:Security xmlns:o="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd" )"
              R"(s:mustUnderstand="1"><T/><o:BinarySecurityToken u:Id="uuid-x-1" ValueType="http://docs.oasis-open.org/)"
              R"(wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3" EncodingType="http://docs.oasis-open.org/wss/)"
              R"(2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary">CERT==</o:BinarySecurityToken>)"
              R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SI/><SignatureValue>FIRMA==</SignatureValue>)"
              R"(<KeyInfo><o:SecurityTokenReference><o:Reference ValueType="http://docs.oasis-open.org/wss/2004/01/)"
              R"(oasis-200401-wss-x509-token-profile-1.0#X509v3" URI="#uuid-x-1"/></o:SecurityTokenReference></KeyInfo>)"
              R"(</Signature></o:Security></s:Header><s:Body><Autentica xmlns="http://DescargaMasivaTerceros.gob.mx"/>)"
              R"(</s:Body></s:Envelope>)");
}

TEST(Desempaque, NombresQueSeEscriben) {
    // The extension is case-sensitive, and slashes, backslashes, colons and NUL bytes rule a name
    // out. The NUL case passes its length, 7, because a plain literal would be cut to "a".
    const std::vector<std::pair<std::string, bool>> casos = {
        {"a.xml", true}, {".xml", true}, {"..xml", true}, {"ñ.xml", true}, {"a.xml.xml", true},
        {"xml", false}, {"a.XML", false}, {"a.Xml", false}, {"a.xml.txt", false}, {"dir/a.xml", false},
        {"/a.xml", false}, {"..\\a.xml", false}, {"C:a.xml", false}, {"a:b.xml", false},
        {std::string("a\0b.xml", 7), false}, {"dir/", false},
    };
    for (const auto& [nombre, si] : casos) EXPECT_EQ(es_nombre_xml_escribible(nombre), si) << nombre;
}
