/*
 * Signs XML with RSA-SHA1 through the SAT signing code and checks the result as an outside
 * verifier would, with libxml2 canonicalising and OpenSSL checking the signature. Test
 * certificates and the main key come from the shared Fixturas object. Signed text is cut apart
 * with plain string searches, and its parts are compared with digests, signatures and issuer names
 * rebuilt in the test. The remaining tests cover how X.509 names turn into text, and the error
 * texts for unreadable certificates and for a key too short to sign.
 */
#include <gtest/gtest.h>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "fixturas.h"
#include "sat/certificado.h"
#include "sat/firma.h"
#include "sat/solicitudes.h"

using namespace corvan;
using namespace corvan::sat;
using namespace prueba;

namespace {

// Goes into the request texts that the tests digest themselves, so it must match the library's
// namespace byte for byte or the digests differ.
const std::string NS = "http://DescargaMasivaTerceros.sat.gob.mx";

// Searches for b only after the end of a, so a closing mark as short as "<" works. A missing a
// gives a marker text that makes the comparison fail readably; a missing b gives everything up to
// the end.
std::string entre(const std::string& s, const std::string& a, const std::string& b) {
    const auto i = s.find(a);
    if (i == std::string::npos) return "<no está " + a + ">";
    const auto j = s.find(b, i + a.size());
    return s.substr(i + a.size(), j - i - a.size());
}

// EVP_DecodeBlock yields three bytes for every four characters and counts padding as zero bytes,
// so each trailing "=" takes one off: "TQ==" decodes to 3 bytes and 1 remains. Input that does not
// decode gives an empty result.
Bytes de_base64(const std::string& t) {
    Bytes out(t.size());
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
    if (n < 0) return {};
    std::size_t largo = static_cast<std::size_t>(n);
    if (!t.empty() && t.back() == '=') --largo;
    if (t.size() > 1 && t[t.size() - 2] == '=') --largo;
    out.resize(largo);
    return out;
}

// What an XML-DSig verifier does with SignedInfo: select it as a node-set inside the whole
// document and canonicalise it with exclusive C14N (libxml2's implementation, not ours).
std::string signed_info_canonico(const std::string& documento) {
    xmlDocPtr doc = xmlReadMemory(documento.data(), static_cast<int>(documento.size()), "sobre.xml", nullptr,
                                  XML_PARSE_NONET);
    if (!doc) return "<no es XML bien formado>";
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // XPath 1.0 has no default namespace, so the unprefixed SignedInfo of the document is only
    // found through a prefix registered here; the document itself need not use "ds".
    xmlXPathRegisterNs(ctx, BAD_CAST "ds", BAD_CAST "http://www.w3.org/2000/09/xmldsig#");
    // Attributes and namespace nodes are not reached by descendant-or-self::node(), and
    // canonicalisation leaves out whatever is not in the set, so both are added by name.
    xmlXPathObjectPtr sel = xmlXPathEvalExpression(
        BAD_CAST "(//ds:SignedInfo/descendant-or-self::node() | //ds:SignedInfo/descendant-or-self::*/@* | "
                 "//ds:SignedInfo/descendant-or-self::*/namespace::*)",
        ctx);
    // Also what comes back when canonicalisation fails, since out is only replaced when n is not
    // negative.
    std::string out = "<sin SignedInfo>";
    if (sel && sel->nodesetval && sel->nodesetval->nodeNr > 0) {
        xmlChar* c = nullptr;
        // Exclusive mode writes only the namespaces an element visibly uses: SignedInfo gets the
        // xmlns inherited from Signature but none of the envelope's prefixes. The 0 drops
        // comments.
        const int n = xmlC14NDocDumpMemory(doc, sel->nodesetval, XML_C14N_EXCLUSIVE_1_0, nullptr, 0, &c);
        if (n >= 0) out.assign(reinterpret_cast<const char*>(c), static_cast<std::size_t>(n));
        xmlFree(c);
    }
    // The selection points into the document's nodes, so the document is freed last.
    xmlXPathFreeObject(sel);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return out;
}

// Compares with 1 because EVP_DigestVerify can also return a negative value on error, which would
// otherwise count as true. The public key is only borrowed.
bool verifica(EVP_PKEY* publica, const std::string& datos, const Bytes& firma) {
    PtrOpenssl<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, publica) == 1 &&
           EVP_DigestVerify(ctx.get(), firma.data(), firma.size(), reinterpret_cast<const unsigned char*>(datos.data()),
                            datos.size()) == 1;
}

// The serial is hexadecimal text, so "0100" is 256. The subject given here also comes out as the
// issuer, which the issuer tests rely on.
Bytes cert(const std::string& sujeto, const std::string& serie = "01", const std::string& mascara = "utf8only") {
    OpcionesCert o;
    o.sujeto = sujeto;
    o.serie = serie;
    o.mascara = mascara;
    return Fixturas::get().certificado(o);
}

}  // namespace

TEST(FirmarXml, VerificaComoUnVerificadorLoCanonicaliza) {
    const Bytes c = cert("/CN=FIRMANTE/O=EMPRESA");
    const auto llave = Fixturas::get().llave_principal();
    auto sobre = construir_verificacion("4e80345d-917f-40bb-a98f-4a73939343c5", "EKU9003173C9", c, llave);
    ASSERT_TRUE(sobre) << sobre.error();

    const std::string canonico = signed_info_canonico(*sobre);
    // The text behind DigestValue: the request without any Signature, its empty element written
    // with an explicit end tag as canonical XML requires.
    const std::string firmada = "<des:VerificaSolicitudDescarga xmlns:des=\"" + NS +
                                "\"><des:solicitud IdSolicitud=\"4e80345d-917f-40bb-a98f-4a73939343c5\" "
                                "RfcSolicitante=\"EKU9003173C9\"></des:solicitud></des:VerificaSolicitudDescarga>";
    // The verifier's form is exactly our SignedInfo with the request's digest.
    EXPECT_EQ(canonico, construir_signed_info("", digest_sha1_base64(firmada)));
    EXPECT_EQ(entre(*sobre, "<DigestValue>", "</DigestValue>"), digest_sha1_base64(firmada));
    // Must outlive the checks below, because X509_get0_pubkey returns a pointer still owned by the
    // certificate.
    auto x = leer_certificado(c);
    ASSERT_TRUE(x) << x.error();
    EXPECT_TRUE(verifica(X509_get0_pubkey(x->x509.get()), canonico, de_base64(entre(*sobre, "<SignatureValue>", "<"))));
    // The key in the certificate sent along is the one that verifies.
    EXPECT_EQ(de_base64(entre(*sobre, "<X509Certificate>", "<")), c);
    // The emitted SignedInfo carries no namespace declaration of its own.
    EXPECT_NE(sobre->find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Canonicalization"),
              std::string::npos);
    // The signed text does declare the namespace, as canonicalisation puts it on the topmost
    // element, so emitted and signed SignedInfo differ on purpose.
    EXPECT_EQ(sobre->find("<SignedInfo xmlns"), std::string::npos);
    // A signature over anything else does not verify.
    EXPECT_FALSE(verifica(X509_get0_pubkey(x->x509.get()), canonico + " ",
                          de_base64(entre(*sobre, "<SignatureValue>", "<"))));
}

// RSA signatures with PKCS#1 v1.5 padding have no random part, so signing twice gives equal text
// and the whole output can be compared byte for byte.
TEST(FirmarXml, TextoCompletoYDeterminista) {
    const Bytes c = cert("/CN=AC PRUEBA/O=SAT", "0100");
    const auto llave = Fixturas::get().llave_principal();
    const std::string forma = "<des:X xmlns:des=\"" + NS + "\"><des:solicitud A=\"1\"></des:solicitud></des:X>";
    auto a = firmar_xml(forma, c, llave);
    auto b = firmar_xml(forma, c, llave);
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*a, *b);
    const std::string signed_info = construir_signed_info("", digest_sha1_base64(forma));
    // Computed over the SignedInfo with its namespace, although the expected output below shows it
    // without.
    auto valor = firmar_sha1_base64(llave, signed_info);
    ASSERT_TRUE(valor);
    const std::string esperado =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></CanonicalizationMethod>"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>"
        "<Reference URI=\"\"><Transforms><Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></Transform>"
        "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod><DigestValue>" +
        digest_sha1_base64(forma) + "</DigestValue></Reference></SignedInfo><SignatureValue>" + *valor +
        "</SignatureValue><KeyInfo><X509Data><X509IssuerSerial><X509IssuerName>CN=AC PRUEBA, O=SAT</X509IssuerName>"
        "<X509SerialNumber>256</X509SerialNumber></X509IssuerSerial><X509Certificate>" + base64(c) +
        "</X509Certificate></X509Data></KeyInfo></Signature>";
    EXPECT_EQ(*a, esperado);
}

TEST(FirmarXml, EmisorYSerie) {
    const auto llave = Fixturas::get().llave_principal();
    auto emisor_serie = [&](const Bytes& c) {
        auto f = firmar_xml("<x/>", c, llave);
        EXPECT_TRUE(f) << f.error();
        return std::pair{entre(*f, "<X509IssuerName>", "</X509IssuerName>"),
                         entre(*f, "<X509SerialNumber>", "</X509SerialNumber>")};
    };
    EXPECT_EQ(emisor_serie(cert("/CN=SERIE CERO", "00")).second, "0");
    EXPECT_EQ(emisor_serie(cert("/CN=SERIE 256", "0100")).second, "256");
    // A multi-valued RDN (its members in the order the certificate encodes them) and XML escaping.
    const Bytes multi = cert("/CN=AC \"PRUEBA\" <1>+O=Ñ & HIJOS/OU=VENTAS, NORTE");
    auto x = leer_certificado(multi);
    ASSERT_TRUE(x);
    ASSERT_EQ(x->emisor.size(), 2u);
    ASSERT_EQ(x->emisor[0].size(), 2u);
    // The members of a SET are sorted by their encoding, not by how the subject was typed, so the
    // expected order is read from the parsed issuer.
    const bool cn_primero = x->emisor[0][0].oid == "2.5.4.3";
    const std::string cn = "CN=AC &quot;PRUEBA&quot; &lt;1&gt;", o = "O=Ñ &amp; HIJOS";
    // Members of one RDN join with " + " and RDNs with ", "; the comma inside "VENTAS, NORTE" is
    // left unescaped.
    EXPECT_EQ(emisor_serie(multi).first, (cn_primero ? cn + " + " + o : o + " + " + cn) + ", OU=VENTAS, NORTE");
    // A BMPString value is decoded from UTF-16.
    EXPECT_EQ(emisor_serie(cert("/O=Compañía/CN=AC", "01", "MASK:0x802")).first, "O=Compañía, CN=AC");
}

TEST(NombreX509, TiposDeValor) {
    auto at = [](std::string oid, std::uint8_t tipo, Bytes v) { return AtributoNombre{std::move(oid), tipo, std::move(v)}; };
    // An OID without a short name appears in dotted form, and an OCTET STRING (0x04) as its
    // hexadecimal digits.
    NombreX509 n = {{at("2.5.4.3", 0x14, {'T', '6', '1'})},
                    {at("1.2.3.4", 0x13, {'x'}), at("2.5.4.5", 0x04, hex("00AB"))},
                    {at("2.5.4.97", 0x1E, hex("00E9"))},
                    {at("0.9.2342.19200300.100.1.25", 0x16, {'m', 'x'}), at("1.2.840.113549.1.9.1", 0x16, {'a'})}};
    EXPECT_EQ(nombre_x509_a_texto(n), "CN=T61, 1.2.3.4=x + serialNumber=00AB, organizationIdentifier=é, DC=mx + Email=a");
    EXPECT_EQ(nombre_x509_a_texto({}), "");
    // One undecodable value replaces the whole name. Here it is a UTF-8 lead byte without its
    // continuation; next come a high surrogate without its pair and half a UTF-16 unit.
    EXPECT_EQ(nombre_x509_a_texto({{at("2.5.4.3", 0x0C, hex("C3"))}}), "<X509Error: Invalid X.509 name>");
    EXPECT_EQ(nombre_x509_a_texto({{at("2.5.4.3", 0x1E, hex("D800"))}}), "<X509Error: Invalid X.509 name>");
    EXPECT_EQ(nombre_x509_a_texto({{at("2.5.4.3", 0x1E, hex("00"))}}), "<X509Error: Invalid X.509 name>");
    // The surrogate pair D83D DE00 joins into U+1F600: 0x10000 + 0xF400 + 0x200.
    EXPECT_EQ(escapar_xml(nombre_x509_a_texto({{at("2.5.4.3", 0x1E, hex("D83DDE00"))}})), "CN=😀");
}

TEST(FirmarXml, CertificadoConColaYCertificadoInvalido) {
    const auto llave = Fixturas::get().llave_principal();
    Bytes c = cert("/CN=COLA");
    c.insert(c.end(), {'\n', 'x', 0});
    auto f = firmar_xml("<a/>", c, llave);
    ASSERT_TRUE(f) << f.error();
    // The bytes are sent as given, tail included, not just the part that was parsed.
    EXPECT_EQ(entre(*f, "<X509Certificate>", "</X509Certificate>"), base64(c));

    escribir(Fixturas::get().ruta("cola.der"), cert("/CN=COLA"));
    ASSERT_TRUE(Fixturas::get().openssl("x509 -inform DER -in cola.der -out cola.pem"));
    // The last case is ten 0x30 bytes: a SEQUENCE tag whose length says 48 with only 8 bytes left.
    for (const Bytes& malo : {leer(Fixturas::get().ruta("cola.pem")), Bytes{}, Bytes(10, 0x30)}) {
        auto e = firmar_xml("<a/>", malo, llave);
        ASSERT_FALSE(e);
        EXPECT_TRUE(e.error().starts_with("Error parseando certificado: ")) << e.error();
        EXPECT_GT(e.error().size(), std::string("Error parseando certificado: ").size());
    }
}

// PKCS#1 v1.5 needs 46 bytes here, 35 of DigestInfo and 11 of padding, while a 256-bit modulus
// offers 32.
TEST(FirmarXml, LlaveDemasiadoCortaParaSha1) {
    // A 256-bit RSA key cannot hold a SHA-1 DigestInfo; OpenSSL no longer makes such keys, so it
    // is put together from two 128-bit primes.
    BN_CTX* bn = BN_CTX_new();
    BIGNUM *p = BN_new(), *q = BN_new(), *n = BN_new(), *e = BN_new(), *d = BN_new(), *phi = BN_new(),
           *p1 = BN_new(), *q1 = BN_new();
    BN_set_word(e, 65537);
    // BN_mod_inverse returns null when e shares a factor with phi; new primes are then drawn.
    do {
        BN_generate_prime_ex(p, 128, 0, nullptr, nullptr, nullptr);
        BN_generate_prime_ex(q, 128, 0, nullptr, nullptr, nullptr);
        BN_mul(n, p, q, bn);
        BN_sub(p1, p, BN_value_one());
        BN_sub(q1, q, BN_value_one());
        BN_mul(phi, p1, q1, bn);
    } while (!BN_mod_inverse(d, e, phi, bn));
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
    // The builder only refers to the numbers pushed into it, so they must stay alive until this
    // call copies them.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* k = nullptr;
    ASSERT_EQ(EVP_PKEY_fromdata_init(ctx), 1);
    ASSERT_EQ(EVP_PKEY_fromdata(ctx, &k, EVP_PKEY_KEYPAIR, params), 1);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* b : {p, q, n, e, d, phi, p1, q1}) BN_free(b);
    BN_CTX_free(bn);

    // Takes ownership of k, which is freed with it.
    const LlavePrivada corta{PtrOpenssl<EVP_PKEY>(k)};
    auto f = firmar_xml("<a/>", cert("/CN=CORTA"), corta);
    ASSERT_FALSE(f);
    EXPECT_TRUE(f.error().starts_with("No se pudo firmar con la llave privada: ")) << f.error();
    // The package request hands on the signing error unchanged, with no lead of its own.
    auto s = construir_peticion_paquete("P", "R", cert("/CN=CORTA"), corta);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), f.error());
}
