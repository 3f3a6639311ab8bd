/*
 * Builds the XML signature element for a request. firmar_xml digests the request text, places the
 * digest in a SignedInfo, signs that text with the private key and wraps the result together with
 * the certificate's issuer, serial number and bytes. SignedInfo is written once and used twice:
 * signed with its namespace declaration and emitted without it. The digest, the signature and the
 * certificate all pass through base64.
 */
#include "sat/firma.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "sat/certificado.h"
#include "sat/solicitudes.h"

namespace corvan::sat {

std::string base64(std::span<const std::uint8_t> d) {
    static constexpr char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three bytes, full or partial, takes four characters: 4 bytes need (4 + 2) / 3
    // * 4 = 8.
    out.reserve((d.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= d.size(); i += 3) {
        // Packs three bytes into 24 bits and cuts them into four 6-bit indexes. 4D 61 6E gives 19,
        // 22, 5 and 46, which is "TWFu".
        const std::uint32_t v = (std::uint32_t{d[i]} << 16) | (std::uint32_t{d[i + 1]} << 8) | d[i + 2];
        out.push_back(A[v >> 18]);
        out.push_back(A[(v >> 12) & 63]);
        out.push_back(A[(v >> 6) & 63]);
        out.push_back(A[v & 63]);
    }
    // One or two bytes remain; the missing bits are zero and "=" fills the group. 4D alone gives
    // "TQ==", and 4D 61 gives "TWE=".
    if (const std::size_t r = d.size() - i; r) {
        const std::uint32_t v = (std::uint32_t{d[i]} << 16) | (r == 2 ? std::uint32_t{d[i + 1]} << 8 : 0);
        out.push_back(A[v >> 18]);
        out.push_back(A[(v >> 12) & 63]);
        out.push_back(r == 2 ? A[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string digest_sha1_base64(std::string_view texto) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(texto.data(), texto.size(), md, &n, EVP_sha1(), nullptr) != 1) {
        ERR_clear_error();
        return {};
    }
    // n is the length actually written, 20 bytes for SHA-1, which makes 28 characters.
    return base64({md, n});
}

Res<std::string> firmar_sha1_base64(const LlavePrivada& llave, std::string_view texto) {
    // Starts with an empty error queue so that a failure below is not described by an older error.
    ERR_clear_error();
    PtrOpenssl<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
    // pctx is set by the init call, so the padding call has to come after it; the short-circuit
    // also skips it when init fails.
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), &pctx, "SHA1", nullptr, nullptr, llave.pkey(), nullptr) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0)
        return fallo("No se pudo firmar con la llave privada: " + error_openssl());
    std::size_t largo = 0;
    const auto* datos = reinterpret_cast<const unsigned char*>(texto.data());
    // With a null buffer this only reports the largest possible signature size; the second call
    // does the signing.
    if (EVP_DigestSign(ctx.get(), nullptr, &largo, datos, texto.size()) != 1)
        return fallo("No se pudo firmar con la llave privada: " + error_openssl());
    std::vector<std::uint8_t> firma(largo);
    if (EVP_DigestSign(ctx.get(), firma.data(), &largo, datos, texto.size()) != 1)
        return fallo("No se pudo firmar con la llave privada: " + error_openssl());
    // The second call stores the real length in largo, which may be smaller than the size first
    // reported.
    firma.resize(largo);
    return base64(firma);
}

// Empty elements are written as start and end tags because canonical XML has no self-closing form.
// uri and digest are inserted unescaped, so they must already be valid as XML text. Changing a
// single byte here changes what is signed.
std::string construir_signed_info(std::string_view uri, std::string_view digest) {
    std::string s;
    s.reserve(600);
    s += "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";
    s += "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></CanonicalizationMethod>";
    s += "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>";
    s += "<Reference URI=\"";
    s += uri;
    s += "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></Transform></Transforms>";
    s += "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>";
    s += "<DigestValue>";
    s += digest;
    s += "</DigestValue></Reference></SignedInfo>";
    return s;
}

Res<std::string> firmar_xml(std::string_view forma_firmada, std::span<const std::uint8_t> certificado,
                            const LlavePrivada& llave) {
    // An empty URI refers to the document that contains the signature.
    const std::string signed_info = construir_signed_info("", digest_sha1_base64(forma_firmada));
    auto firma = firmar_sha1_base64(llave, signed_info);
    if (!firma) return fallo(firma.error());
    auto cert = leer_certificado(certificado);
    if (!cert) return fallo("Error parseando certificado: " + cert.error());

    // Inside Signature the default namespace is already XML-DSig, so SignedInfo drops its own
    // declaration; a verifier's exclusive canonical form puts it back, giving the signed bytes.
    constexpr std::string_view APERTURA = "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";
    std::string s;
    // Base64 grows the certificate by a third; the 1024 covers the signature, issuer and fixed
    // tags. It is only an estimate, and the string can still grow.
    s.reserve(signed_info.size() + certificado.size() * 4 / 3 + 1024);
    s += "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";
    s += "<SignedInfo>";
    // Cuts by length alone, so APERTURA must stay identical to the opening tag that
    // construir_signed_info writes.
    s += std::string_view(signed_info).substr(APERTURA.size());
    s += "<SignatureValue>";
    s += *firma;
    s += "</SignatureValue>";
    s += "<KeyInfo><X509Data><X509IssuerSerial><X509IssuerName>";
    // An issuer name may contain characters such as & that would break the XML; Base64 text needs
    // no escaping.
    s += escapar_xml(nombre_x509_a_texto(cert->emisor));
    s += "</X509IssuerName><X509SerialNumber>";
    s += serie_decimal(*cert);
    s += "</X509SerialNumber></X509IssuerSerial><X509Certificate>";
    s += base64(certificado);
    s += "</X509Certificate></X509Data></KeyInfo>";
    s += "</Signature>";
    return s;
}

}  // namespace corvan::sat
