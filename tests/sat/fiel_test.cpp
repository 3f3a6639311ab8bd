#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixturas.h"
#include "model/resultados.h"
#include "sat/certificado.h"
#include "sat/der.h"
#include "sat/llave.h"
#include "sat/fecha.h"
#include "commands/comandos.h"
#include "llamada.h"
#include "sat/fiel.h"
#include "sat/secreto.h"
#include "sat/autenticacion.h"
#include "sat/firma.h"

using namespace corvan;
using namespace corvan::sat;
using namespace prueba;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t ENERO_2024 = 1704067200;     // 2024-01-01T00:00:00Z
constexpr std::int64_t FIN_2049 = 2524607999;       // 2049-12-31T23:59:59Z

Bytes llave_pkcs8() { return leer(Fixturas::get().ruta("pkcs8.der")); }

// The summary alone: subjects that no e.firma has are summarised all the same.
FielInfo resumir(const OpcionesCert& o, std::int64_t ahora = ENERO_2024 + 1) {
    auto c = leer_certificado(Fixturas::get().certificado(o));
    EXPECT_TRUE(c) << o.sujeto << ": " << c.error();
    return c ? resumir_certificado(*c, ahora) : FielInfo{};
}

std::string fixtura_sat(const char* nombre) {
    const char* env = std::getenv("CORVAN_FIXTURES");
    return std::string(env && *env ? env : CORVAN_FIXTURES) + "/efirma/" + nombre;
}

}  // namespace

TEST(CargarFiel, ClasificacionDelSujeto) {
    struct Caso {
        std::string sujeto;
        std::string mascara;
        const char* tipo;
        const char* rfc;
        std::optional<std::string> representante;
        const char* nombre;
    } casos[] = {
        {"/CN=EMPRESA/O=EMPRESA SA DE CV/x500UniqueIdentifier=AAA010101AAA \\/ BBBB800101CC1", "utf8only", "Moral",
         "AAA010101AAA", "BBBB800101CC1", "EMPRESA SA DE CV"},
        // A representative of 11 bytes is not one; exactly 12 is.
        {"/O=EMPRESA/x500UniqueIdentifier=AAA010101AAA \\/ ABCD800101A", "utf8only", "Moral", "AAA010101AAA",
         std::nullopt, "EMPRESA"},
        {"/O=EMPRESA/x500UniqueIdentifier=AAA010101AAA\\/ABC800101AB1", "utf8only", "Moral", "AAA010101AAA",
         "ABC800101AB1", "EMPRESA"},
        {"/O=EMPRESA/x500UniqueIdentifier=AAA010101AAA \\/", "utf8only", "Moral", "AAA010101AAA", std::nullopt,
         "EMPRESA"},
        // Pieces after the second are ignored.
        {"/O=EMPRESA/x500UniqueIdentifier=AAA010101AAA\\/BBBB800101CC1\\/ZZZZ", "utf8only", "Moral", "AAA010101AAA",
         "BBBB800101CC1", "EMPRESA"},
        {"/O=EMPRESA SIN RFC/CN=X", "utf8only", "Moral", "", std::nullopt, "EMPRESA SIN RFC"},
        // No organisation, no identifier: the RFC comes from the common name up to its slash.
        {"/CN= PEGJ800101AB1 \\/ JUAN PEREZ ", "utf8only", "Física", "PEGJ800101AB1", std::nullopt,
         "PEGJ800101AB1 / JUAN PEREZ"},
        {"/name=JUAN PEREZ GOMEZ/CN=PEGJ800101AB1\\/X", "utf8only", "Física", "PEGJ800101AB1", std::nullopt,
         "JUAN PEREZ GOMEZ"},
        // A name that trims to nothing leaves the slot to the surname; two non-empty: the first.
        {"/name=   /surname=PEREZ/CN=C", "utf8only", "Física", "C", std::nullopt, "PEREZ"},
        {"/surname=PEREZ/name=JUAN/CN=C", "utf8only", "Física", "C", std::nullopt, "PEREZ"},
        // Two common names: the last one.
        {"/CN=PRIMERO/CN=SEGUNDO", "utf8only", "Física", "SEGUNDO", std::nullopt, "SEGUNDO"},
        // Identifier without organisation: its first piece is the RFC.
        {"/CN=JUAN/x500UniqueIdentifier=PEGJ800101AB1 \\/ PEGJ800101HDFRRN09", "utf8only", "Física", "PEGJ800101AB1",
         std::nullopt, "JUAN"},
        // An organisation in BMPString counts as none (PrintableString elsewhere under this mask).
        {"/O=Compañía SA/CN=JUAN PEREZ/x500UniqueIdentifier=PEGJ800101AB1", "MASK:0x802", "Física", "PEGJ800101AB1",
         std::nullopt, "JUAN PEREZ"},
        // Unicode white space (no-break, ideographic) is trimmed too.
        {"/O=\u00A0\u3000Compañía SA\u3000/CN=X/x500UniqueIdentifier=\u00A0AAA010101AAA\u00A0", "utf8only", "Moral",
         "AAA010101AAA", std::nullopt, "Compañía SA"},
    };
    for (const auto& c : casos) {
        OpcionesCert o;
        o.sujeto = c.sujeto;
        o.mascara = c.mascara;
        const FielInfo f = resumir(o);
        EXPECT_EQ(f.tipo, c.tipo) << c.sujeto;
        EXPECT_EQ(f.rfc, c.rfc) << c.sujeto;
        EXPECT_EQ(f.rfc_representante, c.representante) << c.sujeto;
        EXPECT_EQ(f.nombre, c.nombre) << c.sujeto;
    }
    // The certificates really carry what the cases claim: two commonNames, a BMPString organisation.
    auto sujeto = [](const char* s, const char* mascara) {
        OpcionesCert o;
        o.sujeto = s;
        o.mascara = mascara;
        auto c = leer_certificado(Fixturas::get().certificado(o));
        EXPECT_TRUE(c) << c.error();
        std::vector<std::pair<std::string, int>> tipos;
        if (c)
            for (const auto& rdn : c->sujeto)
                for (const auto& a : rdn) tipos.emplace_back(a.oid, a.tipo);
        return tipos;
    };
    EXPECT_EQ(sujeto("/CN=PRIMERO/CN=SEGUNDO", "utf8only"),
              (std::vector<std::pair<std::string, int>>{{"2.5.4.3", 0x0C}, {"2.5.4.3", 0x0C}}));
    EXPECT_EQ(sujeto("/O=Compañía SA/CN=JUAN PEREZ/x500UniqueIdentifier=PEGJ800101AB1", "MASK:0x802"),
              (std::vector<std::pair<std::string, int>>{{"2.5.4.10", 0x1E}, {"2.5.4.3", 0x13}, {"2.5.4.45", 0x13}}));
}

TEST(CargarFiel, VigenciaConLimitesInclusivos) {
    OpcionesCert o;
    o.sujeto = "/CN=VIGENCIA/x500UniqueIdentifier=VIGE800101AB1";
    const Bytes cer = Fixturas::get().certificado(o);
    auto vigente = [&](std::int64_t ahora) {
        auto r = resumir_fiel(cer, llave_pkcs8(), "", ahora);
        EXPECT_TRUE(r) << r.error();
        return r && r->vigente;
    };
    EXPECT_FALSE(vigente(ENERO_2024 - 1));
    EXPECT_TRUE(vigente(ENERO_2024));
    EXPECT_TRUE(vigente(FIN_2049));
    EXPECT_FALSE(vigente(FIN_2049 + 1));
    auto r = resumir_fiel(cer, llave_pkcs8(), "", ENERO_2024);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fecha_vencimiento, "Fri, 31 Dec 2049 23:59:59 +0000");
}

TEST(CargarFiel, FechasDeVencimiento) {
    struct Caso {
        const char* desde;
        const char* hasta;
        const char* texto;
    } casos[] = {
        {"20240101000000Z", "20991231235959Z", "Thu, 31 Dec 2099 23:59:59 +0000"},  // GeneralizedTime after 2049
        {"18500101000000Z", "18990105010203Z", "Jan  5 01:02:03 1899 +00:00"},      // before 1900
        {"18500101000000Z", "19000101000000Z", "Mon, 01 Jan 1900 00:00:00 +0000"},
        {"20240101000000Z", "20240229120000Z", "Thu, 29 Feb 2024 12:00:00 +0000"},
    };
    for (const auto& c : casos) {
        OpcionesCert o;
        o.sujeto = "/CN=FECHAS";
        o.desde = c.desde;
        o.hasta = c.hasta;
        const FielInfo f = resumir(o, 0);
        EXPECT_EQ(f.fecha_vencimiento, c.texto) << c.hasta;
        EXPECT_FALSE(f.vigente) << c.hasta;
    }
    // A validity that started before 1900 and runs now.
    OpcionesCert o;
    o.sujeto = "/CN=ANTIGUO";
    o.desde = "18500101000000Z";
    o.hasta = "20991231235959Z";
    EXPECT_TRUE(resumir(o, ahora_utc()).vigente);
}

TEST(FechaRfc2822, CasosDirectos) {
    EXPECT_EQ(fecha_rfc2822(0), "Thu, 01 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(fecha_rfc2822(-1), "Wed, 31 Dec 1969 23:59:59 +0000");
    EXPECT_EQ(fecha_rfc2822(dias_desde_civil(1899, 12, 31) * 86400 + 86399), "Dec 31 23:59:59 1899 +00:00");
    EXPECT_EQ(fecha_rfc2822(dias_desde_civil(5, 3, 14) * 86400), "Mar 14 00:00:00 5 +00:00");
    EXPECT_EQ(fecha_rfc2822(dias_desde_civil(9999, 12, 31) * 86400), "Fri, 31 Dec 9999 00:00:00 +0000");
}

TEST(LeerTiempoAsn1, FormasYDesfases) {
    auto t = [](std::uint8_t tag, const char* s) {
        return leer_tiempo_asn1(tag, std::span(reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)));
    };
    EXPECT_EQ(t(0x17, "240101000000Z").value_or(-1), ENERO_2024);
    EXPECT_EQ(t(0x17, "500101000000Z").value_or(-1), dias_desde_civil(1950, 1, 1) * 86400);
    EXPECT_EQ(t(0x17, "491231235959Z").value_or(-1), FIN_2049);
    EXPECT_EQ(t(0x18, "20240101000000.123Z").value_or(-1), ENERO_2024);
    EXPECT_EQ(t(0x18, "20240101010000+0100").value_or(-1), ENERO_2024);
    EXPECT_EQ(t(0x17, "2312311900-0500").value_or(-1), ENERO_2024);
    for (const char* malo : {"", "2401010000", "240101000000", "241301000000Z", "240230000000Z", "240101250000Z",
                             "24010100000OZ", "240101000000Z0"})
        EXPECT_FALSE(t(0x17, malo)) << malo;
    EXPECT_FALSE(t(0x04, "240101000000Z"));
}

TEST(CargarFiel, LlaveDeOtroCertificado) {
    OpcionesCert o;
    o.sujeto = "/CN=PROPIO/x500UniqueIdentifier=PROP800101AB1";
    const Bytes cer = Fixturas::get().certificado(o);
    const Bytes otra = leer(Fixturas::get().ruta("otra_pkcs8.der"));
    auto r = resumir_fiel(cer, otra, "", ENERO_2024);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Contraseña incorrecta o .key inválido: La llave privada no corresponde al certificado");
    // The matching key in each encrypted form passes the same check.
    for (const char* n : {"pbes2_3des.der", "pkcs12_3des.der", "pkcs1.der"}) {
        auto bien = resumir_fiel(cer, leer(Fixturas::get().ruta(n)), Fixturas::PASSWORD, ENERO_2024);
        EXPECT_TRUE(bien) << n << ": " << (bien ? "" : bien.error());
    }
}

TEST(CargarFiel, ErroresEnOrden) {
    auto& fx = Fixturas::get();
    OpcionesCert o;
    o.sujeto = "/CN=ERRORES/x500UniqueIdentifier=ERRO800101AB1";
    const Bytes cer = fx.certificado(o);
    const fs::path cer_der = fx.ruta("errores.cer"), cer_pem = fx.ruta("errores_pem.cer");
    escribir(cer_der, cer);
    ASSERT_TRUE(fx.openssl("x509 -inform DER -in errores.cer -out errores_pem.cer"));
    const std::string key = fx.ruta("pbes2_aes256.der");

    // A missing .cer is reported even when the .key is missing too.
    auto r = cargar_fiel(fx.ruta("no-existe.cer"), fx.ruta("no-existe.key"), "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
    r = cargar_fiel(cer_der, fx.ruta("no-existe.key"), "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
    r = cargar_fiel(fx.dir(), key, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Is a directory (os error 21)");
    // Something endless where a file should be is refused, not read into memory without end.
    r = cargar_fiel(cer_der, "/dev/zero", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "not a regular file");
    // A file larger than any e.firma file is refused before it is read (a sparse one costs nothing).
    escribir(fx.ruta("enorme.key"), {});
    fs::resize_file(fx.ruta("enorme.key"), (64u << 20) + 1);
    r = cargar_fiel(cer_der, fx.ruta("enorme.key"), "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "File too large (os error 27)");
    // A PEM certificate is refused before the (wrong) password is looked at, saying which form is
    // expected.
    r = cargar_fiel(cer_pem, key, "mala");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se pudo leer el .cer: el archivo es un certificado en texto PEM; se espera el .cer "
                         "binario (DER) que entrega el SAT");
    r = cargar_fiel(cer_der, key, "mala");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Contraseña incorrecta o .key inválido: Contraseña incorrecta para el archivo .key (PBES2)");
    r = cargar_fiel(cer_der, key, Fixturas::PASSWORD);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->rfc, "ERRO800101AB1");
    // Bytes after the certificate are ignored.
    Bytes con_cola = cer;
    con_cola.insert(con_cola.end(), {0x00, 0xFF, 0x30, 0x03});
    auto cola = resumir_fiel(con_cola, llave_pkcs8(), "", ENERO_2024);
    ASSERT_TRUE(cola) << cola.error();
    EXPECT_EQ(cola->rfc, "ERRO800101AB1");
}

// A certificate in PEM text gets a text that names the form the SAT hands out, however the text
// begins; bytes that are neither keep the DER reader's diagnostic.
TEST(LeerCertificado, PemSeRechazaConSuTexto) {
    auto& fx = Fixturas::get();
    OpcionesCert o;
    o.sujeto = "/CN=PEM/x500UniqueIdentifier=PEMM800101AB1";
    const Bytes der = fx.certificado(o);
    escribir(fx.ruta("pem.cer"), der);
    ASSERT_TRUE(fx.openssl("x509 -inform DER -in pem.cer -out pem_texto.cer"));
    const Bytes pem = leer(fx.ruta("pem_texto.cer"));
    const Bytes bom{0xEF, 0xBB, 0xBF};
    const Bytes blancos{'\r', '\n', ' ', '\t', '\n'};
    struct Caso {
        const char* nombre;
        Bytes bytes;
        bool es_pem;
    } casos[] = {
        {"pem", pem, true},
        {"pem con BOM", unir({bom, pem}), true},
        {"pem tras líneas en blanco", unir({blancos, pem}), true},
        {"pem con CRLF", [&] {
             Bytes b;
             for (auto c : pem) {
                 if (c == '\n') b.push_back('\r');
                 b.push_back(c);
             }
             return b;
         }(), true},
        {"llave en pem", leer(fx.ruta("principal.pem")), true},
        {"texto", Bytes{'h', 'o', 'l', 'a'}, false},
        {"guiones sin BEGIN", Bytes{'-', '-', '-', '-', '-', 'E', 'N', 'D'}, false},
        {"vacío", {}, false},
        {"blancos", blancos, false},
    };
    for (const auto& c : casos) {
        auto r = leer_certificado(c.bytes);
        ASSERT_FALSE(r) << c.nombre;
        if (c.es_pem) {
            EXPECT_EQ(r.error(), ERROR_CER_PEM) << c.nombre;
        } else {
            EXPECT_FALSE(r.error().empty() || r.error() == ERROR_CER_PEM) << c.nombre << ": " << r.error();
        }
    }
    auto ok = leer_certificado(der);
    ASSERT_TRUE(ok) << ok.error();
    // The signing commands reach the same reader with their own words in front.
    auto peticion = crear_peticion_autentica(pem, fx.llave_principal(), 0);
    ASSERT_FALSE(peticion);
    EXPECT_EQ(peticion.error(), "Error leyendo cer: " + std::string(ERROR_CER_PEM));
    auto firma = firmar_xml("<x/>", pem, fx.llave_principal());
    ASSERT_FALSE(firma);
    EXPECT_EQ(firma.error(), "Error parseando certificado: " + std::string(ERROR_CER_PEM));
}

// Only an e.firma passes validar_fiel: an RFC first in the subject's unique identifier and a key
// usage that allows signing. A TLS or CA certificate with its own key would otherwise be summarised.
TEST(CargarFiel, SoloUnaEfirma) {
    const std::string sin_rfc =
        "El certificado no es una e.firma: su identificador único (x500UniqueIdentifier) no lleva un RFC";
    const std::string sin_firma = "El certificado no es una e.firma: su uso de llave no permite firmar";
    struct Caso {
        const char* sujeto;
        const char* extensiones;
        std::string error;  // empty: accepted
    } casos[] = {
        {"/CN=www.example.com", "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth",
         sin_rfc},
        {"/CN=AC DE PRUEBA/O=AC", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign", sin_rfc},
        {"/CN=AAA010101AAA", "", sin_rfc},  // the RFC only in the common name
        {"/CN=X/x500UniqueIdentifier=www.example.com", "", sin_rfc},
        {"/CN=X/x500UniqueIdentifier=aaa010101aaa", "", sin_rfc},
        {"/CN=X/x500UniqueIdentifier=AAA010101AA", "", sin_rfc},
        {"/CN=X/x500UniqueIdentifier=AAAAA010101AAA", "", sin_rfc},
        {"/CN=X/x500UniqueIdentifier=AAA01010AAAA", "", sin_rfc},
        {"/CN=X/x500UniqueIdentifier= \\/ AAA010101AAA", "", sin_rfc},  // only the representative's
        {"/CN=X/x500UniqueIdentifier=AAA010101AAA", "keyUsage=critical,keyEncipherment,dataEncipherment", sin_firma},
        {"/CN=X/x500UniqueIdentifier=AAA010101AAA", "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign",
         sin_firma},
        {"/CN=X/x500UniqueIdentifier=AAA010101AAA", "keyUsage=nonRepudiation", ""},
        {"/CN=X/x500UniqueIdentifier=AAA010101AAA", "keyUsage=digitalSignature,keyEncipherment", ""},
        {"/CN=X/x500UniqueIdentifier=AAA010101AAA", "", ""},  // no key usage at all restricts nothing
        {"/O=X/x500UniqueIdentifier= AÑO010101A1B \\/ ÑAÑO800101AB1", "keyUsage=digitalSignature", ""},
        {"/CN=X/x500UniqueIdentifier=A&A010101AAA", "", ""},
    };
    for (const auto& c : casos) {
        OpcionesCert o;
        o.sujeto = c.sujeto;
        o.extensiones = c.extensiones;
        // Judged before the key: a wrong password does not hide that the certificate is none.
        auto r = resumir_fiel(Fixturas::get().certificado(o), leer(Fixturas::get().ruta("pbes2_3des.der")),
                              c.error.empty() ? Fixturas::PASSWORD : "mala", ENERO_2024 + 1);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.sujeto << " " << c.extensiones << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.sujeto << " " << c.extensiones;
            EXPECT_EQ(r.error(), c.error) << c.sujeto << " " << c.extensiones;
        }
    }
}

TEST(CargarFielParaFirmar, PasosYTextosSinPrefijo) {
    auto& fx = Fixturas::get();
    const std::string key = fx.ruta("pkcs12_3des.der");
    const fs::path basura = fx.ruta("basura.cer");
    escribir(basura, Bytes{'n', 'o'});
    // The certificate is not parsed here: its bytes come back exactly as read.
    auto f = cargar_fiel_para_firmar(basura, key, Fixturas::PASSWORD);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->certificado, (Bytes{'n', 'o'}));
    auto mala = cargar_fiel_para_firmar(basura, fx.ruta("pbes2_3des.der"), "mala");
    ASSERT_FALSE(mala);
    EXPECT_EQ(mala.error(), "Contraseña incorrecta para el archivo .key (PBES2)");
    auto falta = cargar_fiel_para_firmar(fx.ruta("nada.cer"), key, Fixturas::PASSWORD);
    ASSERT_FALSE(falta);
    EXPECT_EQ(falta.error(), "No such file or directory (os error 2)");
    // The loading step of every SAT command refuses a costly scrypt key before deriving anything.
    auto scrypt = cargar_fiel_para_firmar(basura, fx.ruta("pbes2_scrypt_p100.der"), Fixturas::PASSWORD);
    ASSERT_FALSE(scrypt);
    EXPECT_EQ(scrypt.error(), "Parámetros de scrypt fuera de lo admitido en el archivo .key (PBES2)");
}

TEST(CargarFiel, EfirmaDePruebaDelSat) {
    const std::string cer = fixtura_sat("EKU9003173C9.cer"), key = fixtura_sat("EKU9003173C9.key");
    if (!fs::exists(cer)) GTEST_SKIP() << "sin ../shared/fixtures";
    const Bytes pw = leer(fixtura_sat("EKU9003173C9-password.txt"));
    std::string password(pw.begin(), pw.end());
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    auto r = resumir_fiel(leer(cer), leer(key), password, ENERO_2024 + 365 * 86400);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(serializar(*r),
              R"({"rfc":"EKU9003173C9","rfc_representante":"VADA800927DJ3","nombre":"ESCUELA KEMPER URGATE SA DE CV",)"
              R"("tipo":"Moral","vigente":true,"fecha_vencimiento":"Mon, 17 May 2027 04:37:14 +0000"})");
    auto c = leer_certificado(leer(cer));
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(nombre_x509_a_texto(c->emisor),
              "CN=AC UAT, O=SERVICIO DE ADMINISTRACION TRIBUTARIA, OU=SAT-IES Authority, "
              "Email=oscar.martinez@sat.gob.mx, streetAddress=3ra cerrada de caliz, postalCode=06370, C=MX, "
              "ST=CIUDAD DE MEXICO, L=COYOACAN, uniqueIdentifier=2.5.4.45, unstructuredName=responsable: ACDMA-SAT");
    EXPECT_EQ(serie_decimal(*c), "292233162870206001759766198462772978647764840757");
}

// The accountant's e.firma with its right password: a count past what any key maker uses, or one
// no key maker writes, is refused at once with its own text, never as a wrong password
// (validation puts its lead before it, as before every key's refusal; the SAT commands give it
// bare); the same key with its own count rebuilt the same way still opens.
TEST(CargarFiel, EfirmaDelSatConIteracionesDesmedidas) {
    const std::string cer = fixtura_sat("EKU9003173C9.cer"), key = fixtura_sat("EKU9003173C9.key");
    if (!fs::exists(cer)) GTEST_SKIP() << "sin ../shared/fixtures";
    const Bytes pw = leer(fixtura_sat("EKU9003173C9-password.txt"));
    std::string password(pw.begin(), pw.end());
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    const Bytes llave = leer(key);
    const char* fuera = "Número de iteraciones fuera de lo admitido en el archivo .key (PBES2)";
    const std::string enorme = "7F" + std::string(80, 'F');
    const struct {
        std::string iteraciones;
        const char* error;  // nullptr: the key opens
    } casos[] = {
        {"0800", nullptr},  // its own 2,048
        {"0080000000", fuera},  // 2^31
        {"00FFFFFFFF", fuera},
        {"00989681", fuera},  // 10,000,001
        // No count a key maker writes: none, zero, negative, or 2,048 padded as OpenSSL will not read.
        {"", fuera},
        {"00", fuera},
        {"FF", fuera},  // -1
        {"F800", fuera},  // -2,048
        {"00000800", fuera},
        // Read in full, whatever the last four bytes say.
        {"0100000000", fuera},  // 2^32
        {"010000000000000800", fuera},  // 2^64 + 2,048
        {enorme, fuera},
    };
    for (const auto& c : casos) {
        const Bytes otra = con_iteraciones(llave, hex(c.iteraciones));
        auto r = resumir_fiel(leer(cer), otra, password, ENERO_2024 + 365 * 86400);
        auto sola = descifrar_llave(otra, password);
        if (!c.error) {
            EXPECT_EQ(otra, llave);
            EXPECT_TRUE(r) << (r ? "" : r.error());
            EXPECT_TRUE(sola);
        } else {
            ASSERT_FALSE(r) << c.iteraciones;
            EXPECT_EQ(r.error(), std::string("Contraseña incorrecta o .key inválido: ") + c.error) << c.iteraciones;
            ASSERT_FALSE(sola) << c.iteraciones;
            EXPECT_EQ(sola.error(), c.error) << c.iteraciones;
        }
    }
}

TEST(RecortarEspacios, Unicode) {
    EXPECT_EQ(recortar_espacios(""), "");
    EXPECT_EQ(recortar_espacios(" \t\n"), "");
    EXPECT_EQ(recortar_espacios("\u00A0\u2003a b\u3000\u0085"), "a b");
    EXPECT_EQ(recortar_espacios("ñ"), "ñ");
    EXPECT_EQ(recortar_espacios("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
}

TEST(ValidarFiel, LaContrasenaNoQuedaEnLosArgumentos) {
    auto& fx = Fixturas::get();
    OpcionesCert o;
    o.sujeto = "/CN=ARGS/x500UniqueIdentifier=ARGS800101AB1";
    escribir(fx.ruta("args.cer"), fx.certificado(o));
    std::vector<Respuesta> respuestas;
    for (const char* pw : {Fixturas::PASSWORD, "incorrecta"}) {
        respuestas.clear();
        Llamada l{Peticion{"validar_fiel",
                           json{{"cerPath", fx.ruta("args.cer")}, {"keyPath", fx.ruta("pkcs12_3des.der")}, {"password", pw}},
                           nullptr},
                  std::make_shared<Resolutor>("validar_fiel", [&](Respuesta x) { respuestas.push_back(std::move(x)); })};
        comandos::validar_fiel(l);
        ASSERT_EQ(respuestas.size(), 1u);
        EXPECT_EQ(respuestas[0].exito, std::string(pw) == Fixturas::PASSWORD) << respuestas[0].cuerpo;
        EXPECT_EQ(l.peticion.args->at("password"), "") << pw;
    }
}

TEST(BorrarTexto, DejaVacioYLimpiaLaCapacidad) {
    std::string s = "una contraseña larga que no cabe en el búfer corto";
    const char* datos = s.data();
    const std::size_t capacidad = s.capacity();
    borrar_texto(s);
    EXPECT_TRUE(s.empty());
    ASSERT_EQ(s.data(), datos);  // same buffer, now zeroed
    for (std::size_t i = 0; i < capacidad; ++i) EXPECT_EQ(datos[i], '\0') << i;
}
