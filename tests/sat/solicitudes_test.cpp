/*
 * Checks the XML that the download request, verification and package builders produce. Each test
 * fills in the parameters, calls a builder and compares the whole envelope with the one esperado
 * assembles from the operation name, attributes and inner XML. Because esperado signs with the
 * same firmar_xml, certificate and key, these tests cover layout, attribute order, escaping and
 * placement of the signature, not the signature algorithm. They also need signing to be
 * repeatable: the same input must give the same signature twice.
 */
#include <gtest/gtest.h>

#include "fixturas.h"
#include "sat/firma.h"
#include "sat/solicitudes.h"

using namespace corvan;
using namespace corvan::sat;
using namespace prueba;

namespace {

const std::string NS = "http://DescargaMasivaTerceros.sat.gob.mx";
// The des prefix is declared on the envelope, so the operation element inside the body does not
// repeat it, while the signed form in esperado has to declare it itself.
const std::string MARCO = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
                          "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:des=\"http://DescargaMasivaTerceros.sat.gob.mx\" "
                          "xmlns:xd=\"http://www.w3.org/2000/09/xmldsig#\"><s:Header/><s:Body>";

class Solicitudes : public ::testing::Test {
protected:
    // Runs before each test; the fixture is built anew every time, so no test sees another's
    // certificate or key object.
    void SetUp() override {
        OpcionesCert o;
        o.sujeto = "/CN=AC DE PRUEBA/O=SAT";
        cer_ = Fixturas::get().certificado(o);
    }

    // The envelope the builders must produce: the signed form signed as it stands, the signature
    // placed as the request element's last child.
    std::string esperado(const std::string& operacion, const std::string& peticion, const std::string& atributos,
                         const std::string& interior) const {
        // Empty elements are written as an opening and a closing tag, never as a self-closing one.
        // Attributes and interior must arrive already escaped, since they are pasted in unchanged.
        const std::string firmada = "<" + operacion + " xmlns:des=\"" + NS + "\"><" + peticion + " " + atributos + ">" +
                                    interior + "</" + peticion + "></" + operacion + ">";
        auto firma = firmar_xml(firmada, cer_, llave_);
        EXPECT_TRUE(firma) << firma.error();
        return MARCO + "<" + operacion + "><" + peticion + " " + atributos + ">" + interior + *firma + "</" + peticion +
               "></" + operacion + "></s:Body></s:Envelope>";
    }

    std::pair<std::string, std::string> solicitud(const SolicitudParams& p) const {
        auto r = construir_solicitud_descarga(p, cer_, llave_);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns one. After a failure the empty pair makes the caller's comparisons
        // fail instead of dereferencing an error.
        EXPECT_TRUE(r) << r.error();
        return r ? *r : std::pair<std::string, std::string>{};
    }

    Bytes cer_;
    LlavePrivada llave_ = Fixturas::get().llave_principal();
};

// Leaves dates, filters and the receiver list unset, so each test adds just what it is about.
SolicitudParams base(bool emitidos) {
    SolicitudParams p;
    p.rfc = "EKU9003173C9";
    p.es_emitidos = emitidos;
    p.tipo_solicitud = "CFDI";
    return p;
}

}  // namespace

TEST(EscaparXml, Reemplazos) {
    EXPECT_EQ(escapar_xml(""), "");
    EXPECT_EQ(escapar_xml("A&B\"C<D>E'F"), "A&amp;B&quot;C&lt;D&gt;E'F");
    // Text that already looks escaped is escaped again. The ampersands added for other characters
    // must not be, or "<" would end up as "&amp;lt;" instead of "&lt;".
    EXPECT_EQ(escapar_xml("&amp;"), "&amp;amp;");
    // Spaces, tabs, control characters and non-ASCII letters pass through untouched, without
    // trimming.
    EXPECT_EQ(escapar_xml(" ñ\t\x01 "), " ñ\t\x01 ");
}

TEST(ConstruirRfcReceptores, Lista) {
    // An empty list gives no text at all, while an empty string inside a list still gives an
    // element. The enclosing des:RfcReceptores is not added here; EmitidosConReceptores shows it
    // in the full request.
    EXPECT_EQ(construir_rfc_receptores({}), "");
    EXPECT_EQ(construir_rfc_receptores({"A&A", ""}),
              "<des:RfcReceptor>A&amp;A</des:RfcReceptor><des:RfcReceptor></des:RfcReceptor>");
}

TEST_F(Solicitudes, FolioGanaYSoloLlevaFolioYSolicitante) {
    // Everything set below except the folio must be ignored: once folio_uuid is present, neither
    // the direction of the request nor the filters reach the envelope.
    SolicitudParams p = base(true);
    p.folio_uuid = "4E80345D-917F-40BB-A98F-4A73939343C5";
    p.fecha_inicio = "2024-01-01T00:00:00";
    p.fecha_fin = "2024-01-31T23:59:59";
    p.rfc_receptores = {"AAA010101AAA"};
    p.estado_comprobante = "Cancelado";
    p.complemento = "nomina12";
    const auto [accion, sobre] = solicitud(p);
    EXPECT_EQ(accion, NS + "/ISolicitaDescargaService/SolicitaDescargaFolio");
    // The literal length checks the address without relying on NS: 40 characters of namespace, 26
    // for "/ISolicitaDescargaService/" and 21 for the operation make 87.
    EXPECT_EQ(accion.size(), 87u);
    EXPECT_EQ(sobre, esperado("des:SolicitaDescargaFolio", "des:solicitud",
                              "Folio=\"4E80345D-917F-40BB-A98F-4A73939343C5\" RfcSolicitante=\"EKU9003173C9\"", ""));
    // Present but empty is still a request by UUID.
    p.folio_uuid = "";
    EXPECT_EQ(solicitud(p).second, esperado("des:SolicitaDescargaFolio", "des:solicitud",
                                            "Folio=\"\" RfcSolicitante=\"EKU9003173C9\"", ""));
}

TEST_F(Solicitudes, RecibidosMinima) {
    SolicitudParams p = base(false);
    p.rfc_receptores = {"NOSEENVIA"};  // received requests never send a receiver list
    const auto [accion, sobre] = solicitud(p);
    EXPECT_EQ(accion, NS + "/ISolicitaDescargaService/SolicitaDescargaRecibidos");
    EXPECT_EQ(accion.size(), 91u);
    // The requester's own RFC goes out both as receiver and as requester. Dates that are not set
    // are still sent as empty attributes, and an absent estado_comprobante becomes "Vigente".
    EXPECT_EQ(sobre, esperado("des:SolicitaDescargaRecibidos", "des:solicitud",
                              "EstadoComprobante=\"Vigente\" FechaFinal=\"\" FechaInicial=\"\" "
                              "RfcReceptor=\"EKU9003173C9\" RfcSolicitante=\"EKU9003173C9\" TipoSolicitud=\"CFDI\"",
                              ""));
}

TEST_F(Solicitudes, RecibidosConTodosLosFiltrosEnOrden) {
    SolicitudParams p = base(false);
    p.fecha_inicio = "2024-01-01T00:00:00";
    p.fecha_fin = "2024-01-31T23:59:59";
    p.rfc_emisor = "AAA010101AAA";
    p.tipo_comprobante = "I";
    p.estado_comprobante = "Cancelado";
    p.complemento = "pagos20";
    p.rfc_a_cuenta_terceros = "TER010101AAA";
    p.tipo_solicitud = "Metadata";
    // Attributes stand in alphabetical order, which is also the order canonical XML gives
    // attributes without a namespace. An optional filter therefore goes into its sorted place, not
    // at the end, and moving one changes both the signed form and the envelope.
    EXPECT_EQ(solicitud(p).second,
              esperado("des:SolicitaDescargaRecibidos", "des:solicitud",
                       "Complemento=\"pagos20\" EstadoComprobante=\"Cancelado\" FechaFinal=\"2024-01-31T23:59:59\" "
                       "FechaInicial=\"2024-01-01T00:00:00\" RfcACuentaTerceros=\"TER010101AAA\" "
                       "RfcEmisor=\"AAA010101AAA\" RfcReceptor=\"EKU9003173C9\" RfcSolicitante=\"EKU9003173C9\" "
                       "TipoComprobante=\"I\" TipoSolicitud=\"Metadata\"",
                       ""));
    // Empty filters are left out; an empty estado_comprobante drops the "Vigente" default too.
    p.rfc_emisor = "";
    p.tipo_comprobante = "";
    p.estado_comprobante = "";
    p.complemento = "";
    p.rfc_a_cuenta_terceros = "";
    // Unlike the filters, a date that is absent does not drop its attribute: FechaInicial is
    // expected as an empty string.
    p.fecha_inicio.reset();
    EXPECT_EQ(solicitud(p).second,
              esperado("des:SolicitaDescargaRecibidos", "des:solicitud",
                       "FechaFinal=\"2024-01-31T23:59:59\" FechaInicial=\"\" RfcReceptor=\"EKU9003173C9\" "
                       "RfcSolicitante=\"EKU9003173C9\" TipoSolicitud=\"Metadata\"",
                       ""));
}

TEST_F(Solicitudes, EmitidosConReceptores) {
    SolicitudParams p = base(true);
    p.fecha_inicio = "2024-01-01T00:00:00";
    p.fecha_fin = "2024-01-31T23:59:59";
    p.rfc_emisor = "NOSEENVIA";  // issued requests never read it
    p.rfc_receptores = {"AAA010101AAA", "BBB010101BBB"};
    const auto [accion, sobre] = solicitud(p);
    EXPECT_EQ(accion, NS + "/ISolicitaDescargaService/SolicitaDescargaEmitidos");
    EXPECT_EQ(accion.size(), 90u);
    // For issued requests the requester's RFC fills RfcEmisor as well, and receivers travel as
    // child elements instead of an attribute. The signature comes after that list.
    const std::string attrs = "EstadoComprobante=\"Vigente\" FechaFinal=\"2024-01-31T23:59:59\" "
                              "FechaInicial=\"2024-01-01T00:00:00\" RfcEmisor=\"EKU9003173C9\" "
                              "RfcSolicitante=\"EKU9003173C9\" TipoSolicitud=\"CFDI\"";
    EXPECT_EQ(sobre, esperado("des:SolicitaDescargaEmitidos", "des:solicitud", attrs,
                              "<des:RfcReceptores><des:RfcReceptor>AAA010101AAA</des:RfcReceptor>"
                              "<des:RfcReceptor>BBB010101BBB</des:RfcReceptor></des:RfcReceptores>"));
    // With no receivers the enclosing element must vanish too, not stay behind empty.
    p.rfc_receptores.clear();
    const std::string sin = solicitud(p).second;
    EXPECT_EQ(sin, esperado("des:SolicitaDescargaEmitidos", "des:solicitud", attrs, ""));
    EXPECT_EQ(sin.find("RfcReceptores"), std::string::npos);
}

TEST_F(Solicitudes, EscapadoEnFormaFirmadaYSobre) {
    // Values must be escaped exactly once, in attributes and in element text alike, and
    // identically in the signed form and the envelope. The literal "&amp;" in tipo_solicitud would
    // come out unchanged if the builder skipped text that looks escaped.
    SolicitudParams p = base(true);
    p.rfc = "A&B\"C<D>E'F";
    p.tipo_solicitud = "&amp;";
    p.rfc_receptores = {"<R>"};
    const std::string attrs = "EstadoComprobante=\"Vigente\" FechaFinal=\"\" FechaInicial=\"\" "
                              "RfcEmisor=\"A&amp;B&quot;C&lt;D&gt;E'F\" RfcSolicitante=\"A&amp;B&quot;C&lt;D&gt;E'F\" "
                              "TipoSolicitud=\"&amp;amp;\"";
    EXPECT_EQ(solicitud(p).second, esperado("des:SolicitaDescargaEmitidos", "des:solicitud", attrs,
                                            "<des:RfcReceptores><des:RfcReceptor>&lt;R&gt;</des:RfcReceptor>"
                                            "</des:RfcReceptores>"));
}

TEST_F(Solicitudes, VerificacionYPaquete) {
    auto v = construir_verificacion("ID&1", "EKU9003173C9", cer_, llave_);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(*v, esperado("des:VerificaSolicitudDescarga", "des:solicitud",
                           "IdSolicitud=\"ID&amp;1\" RfcSolicitante=\"EKU9003173C9\"", ""));
    // The package request uses its own operation and request element names, but the signature goes
    // in the same place, as the last child of the request element. Like the verification, the
    // builder returns just the envelope, with no action.
    auto q = construir_peticion_paquete("4E80345D-917F-40BB-A98F-4A73939343C5_01", "EKU9003173C9", cer_, llave_);
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(*q, esperado("des:PeticionDescargaMasivaTercerosEntrada", "des:peticionDescarga",
                           "IdPaquete=\"4E80345D-917F-40BB-A98F-4A73939343C5_01\" RfcSolicitante=\"EKU9003173C9\"",
                           ""));
}

TEST_F(Solicitudes, ErrorDeFirmaSinSobre) {
    // Two bytes that cannot be a certificate make signing fail. All three builders must return
    // that error rather than an unsigned envelope; just the prefix is compared, leaving the detail
    // after it free.
    const Bytes no_cert = {'n', 'o'};
    auto a = construir_solicitud_descarga(base(true), no_cert, llave_);
    auto b = construir_verificacion("I", "R", no_cert, llave_);
    auto c = construir_peticion_paquete("P", "R", no_cert, llave_);
    // All three must have failed before the loop takes the address of their errors.
    ASSERT_FALSE(a);
    ASSERT_FALSE(b);
    ASSERT_FALSE(c);
    for (const auto* e : {&a.error(), &b.error(), &c.error()})
        EXPECT_TRUE(e->starts_with("Error parseando certificado: ")) << *e;
}
