// The CFDI XML reader: the tokenizer's faults and leniencies, the attribute rules, the value
// conversions and what each recognised element puts in the record.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "cfdi/caso_unicode.h"
#include "cfdi/leer_cfdi_xml.h"

using namespace corvan;

namespace {

// The smallest stamp that makes a document acceptable. Its UUID is in lower case on purpose:
// records built from it carry "AB-CD".
constexpr const char* TIMBRE = R"(<tfd:TimbreFiscalDigital UUID="ab-cd" FechaTimbrado="2024-01-02T00:00:00"/>)";

// A CFDI whose Comprobante carries `atributos` and holds `cuerpo`, stamped.
std::string doc(std::string_view cuerpo, std::string_view atributos = "") {
    // The stamp goes after the body, so the elements under test are read before any UUID is known,
    // and a fault in them is met first.
    return "<cfdi:Comprobante " + std::string(atributos) + ">" + std::string(cuerpo) + TIMBRE +
           "</cfdi:Comprobante>";
}

// Uses EXPECT because the ASSERT macros return with no value and cannot be used in a function that
// returns a record. After a failure the caller gets an empty record and goes on, so its own checks
// may fail as well.
Cfdi leer_ok(const std::string& xml) {
    auto r = leer_cfdi_xml(xml);
    EXPECT_TRUE(r) << r.error() << "\n" << xml;
    return r ? *r : Cfdi{};
}

// None of these inputs has a stamp, so each also shows that a fault of the tokenizer is reported
// in place of the missing UUID. End tags match by exact case, and blanks after their name are
// dropped from the message. A ">" inside quotes does not close a tag, and in "<?>" the single
// question mark cannot both open and close the instruction.
TEST(LectorXml, ErroresDelLector) {
    const struct {
        const char* xml;
        const char* error;
    } casos[] = {
        {"<a></b>", "ill-formed document: expected `</a>`, but `</b>` was found"},
        {"<a><b></a>", "ill-formed document: expected `</b>`, but `</a>` was found"},
        {"<a/></a>", "ill-formed document: close tag `</a>` does not match any open tag"},
        {"</a >", "ill-formed document: close tag `</a>` does not match any open tag"},
        {"<cfdi:Conceptos><cfdi:Concepto/></cfdi:Concepto>",
         "ill-formed document: expected `</cfdi:Conceptos>`, but `</cfdi:Concepto>` was found"},
        {"<a><A></a>", "ill-formed document: expected `</A>`, but `</a>` was found"},
        {"<a", "syntax error: tag not closed: `>` not found before end of input"},
        {"<", "syntax error: tag not closed: `>` not found before end of input"},
        {"<a b='>'", "syntax error: tag not closed: `>` not found before end of input"},
        {"<a b=\"x>", "syntax error: tag not closed: `>` not found before end of input"},
        {"<a></a", "syntax error: tag not closed: `>` not found before end of input"},
        {"<!-- sin cierre -", "syntax error: comment not closed: `-->` not found before end of input"},
        {"<!-x -->", "syntax error: comment not closed: `-->` not found before end of input"},
        {"<![CDATA[ x ]>", "syntax error: CDATA not closed: `]]>` not found before end of input"},
        {"<!DOCTYPE x [ <!ENTITY a 'b'> ", "syntax error: DOCTYPE not closed: `>` not found before end of input"},
        {"<!DOCTYPE   >", "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type"},
        {"<?xml version=\"1.0\"", "syntax error: processing instruction or xml declaration not closed: `?>` not found "
                                   "before end of input"},
        {"<?>", "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of "
                "input"},
        {"<!ELEMENT a>", "syntax error: unknown or missed symbol in markup"},
        {"<!", "syntax error: unknown or missed symbol in markup"},
    };
    for (const auto& c : casos) {
        auto r = leer_cfdi_xml(c.xml);
        ASSERT_FALSE(r) << c.xml;
        EXPECT_EQ(r.error(), std::string("Error parseando XML: ") + c.error) << c.xml;
    }
}

TEST(LectorXml, LoQueSeSalta) {
    // Everything the reader skips, around and inside a document cut off after its stamp.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<!DOCTYPE cfdi [ <!ENTITY x \"<y>\"> <!ELEMENT a (b)> ]>\n"
        "texto suelto <!-- <cfdi:Emisor Rfc=\"COMENTARIO\"/> --> <?pi <cfdi:Emisor Rfc=\"PI\"/> ?>\n"
        "<otro/> <cfdi:Comprobante Total=\"5\">"
        "<![CDATA[ <cfdi:Emisor Rfc=\"CDATA\"/> </cfdi:Comprobante> ]]>"
        "<cfdi:Emisor Rfc='AAA010101AAA' Nombre=\"a > b\" />"
        "<cfdi:Complemento><tfd:TimbreFiscalDigital UUID=\"x\"/>";
    const Cfdi c = leer_ok(xml);
    // The issuer appears four times in the text, but the copies in the comment, the instruction
    // and the CDATA section must leave no trace. Reading them would put COMENTARIO, PI or CDATA in
    // the RFC.
    EXPECT_EQ(c.uuid, "X");
    EXPECT_EQ(c.total, 5);
    EXPECT_EQ(c.rfc_emisor, "AAA010101AAA");
    EXPECT_EQ(c.nombre_emisor, "a > b");
    // The mark only counts at the very start; the same text without it reads the same.
    EXPECT_EQ(leer_ok(xml.substr(3)), c);
}

// A missing stamp, a stamp with no UUID and one with an empty UUID are the same error. So are an
// empty input and one of plain text, since text outside the elements is no fault of the tokenizer.
TEST(LectorXml, SinUuid) {
    for (const char* xml : {"<cfdi:Comprobante Total=\"1\"/>", "<tfd:TimbreFiscalDigital UUID=\"\"/>",
                            "<tfd:TimbreFiscalDigital/>", "", "solo texto"}) {
        auto r = leer_cfdi_xml(xml);
        ASSERT_FALSE(r) << xml;
        EXPECT_EQ(r.error(), "El XML no contiene un UUID válido (¿es un CFDI?)");
    }
    // A stamp without a Comprobante: the record keeps its presets.
    const Cfdi c = leer_ok("<tfd:TimbreFiscalDigital UUID='1fac4464-1111-0000-1111-cd37179db12e'/>");
    EXPECT_EQ(c.uuid, "1FAC4464-1111-0000-1111-CD37179DB12E");
    // The defaults "Ingreso" and "MXN" are given while reading a Comprobante that lacks the
    // attributes. Without that element both fields stay empty, while the exchange rate and the
    // status already have their values from the start.
    EXPECT_EQ(c.tipo, "");
    EXPECT_EQ(c.moneda, "");
    EXPECT_EQ(c.tipo_cambio, 1.0);
    EXPECT_EQ(c.estatus, "Vigente");
}

TEST(LectorXml, ReglasDeAtributos) {
    // Two rules act in turn. A name repeated exactly as written is dropped; what remains is stored
    // under its lower-case name without prefix, and there a later value replaces an earlier one.
    // For Total="1" total="2" Total="3", the first gives 1, the second replaces it with 2, and the
    // third is dropped as a repeat of the first.
    const struct {
        const char* atributos;
        double total;
        const char* nombre_emisor;
    } casos[] = {
        {R"(Total="1" Total="2")", 1, ""},                      // a repeated name keeps the first
        {R"(Total="1" total="2")", 2, ""},                      // different names, same key: the later
        {R"(Total="1" total="2" Total="3")", 2, ""},            // the third repeats the first: skipped
        {R"(cfdi:Total="1" Total="2")", 2, ""},                 // the prefix is cut from the key
        {R"(Total=5 SubTotal="3")", 0, ""},                     // unquoted value: left out
        {R"(Total SubTotal="3" Total='7')", 7, ""},             // no equals sign: left out
        {R"(Total = "8")", 8, ""},                              // blanks around the equals sign
        {R"('x' Total="9")", 9, ""},                            // stray quoted text
        {R"(Total="&#49;&#x30;")", 10, ""},                     // references replaced before the number
    };
    for (const auto& c : casos) {
        const Cfdi r = leer_ok(doc("", c.atributos));
        EXPECT_EQ(r.total, c.total) << c.atributos;
    }
    // Many attributes (the hashed path) follow the same rules.
    std::string muchos;
    // The filler goes first, so the names that matter arrive when hundreds are already known and a
    // repeat has to be found among them.
    for (int i = 0; i < 500; ++i) muchos += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    // x:total differs from Total as written but shares its key, so 2 replaces 1; the last Total
    // repeats the first and is dropped.
    EXPECT_EQ(leer_ok(doc("", muchos + R"( Total="1" x:total="2" Total="3")")).total, 2);
    EXPECT_EQ(leer_ok(doc("", muchos + R"( Total="4" Total="3")")).total, 4);
}

// What cannot be resolved is left exactly as written and is never an error. That covers unknown
// names, a missing semicolon, empty digits, a capital X, zero, surrogates such as D800 and code
// points above 10FFFF. An ampersand with no semicolon of its own must not swallow the reference
// after it: "& &amp &amp;" changes only at its end.
TEST(LectorXml, Referencias) {
    const struct {
        const char* crudo;
        const char* texto;
    } casos[] = {
        {"H&amp;E951128469", "H&E951128469"},
        {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
        {"&#209;O&#xD1;O&#xd1;", "ÑOÑOÑ"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"A &nbsp; B", "A &nbsp; B"},
        {"PUBLICO EN &#xA&#xD GENERAL", "PUBLICO EN &#xA&#xD GENERAL"},
        {"&#0;&#xD800;&#x110000;&#;&#x;&#X41;", "&#0;&#xD800;&#x110000;&#;&#x;&#X41;"},
        {"& &amp &amp;", "& &amp &"},
        {"&x &amp;", "&x &"},
        {"sin nada", "sin nada"},
    };
    for (const auto& c : casos) {
        std::string out;
        xml::desescapar(c.crudo, out);
        EXPECT_EQ(out, c.texto) << c.crudo;
    }
    // Blanks and line breaks inside values are kept as written.
    EXPECT_EQ(leer_ok(doc("<cfdi:Emisor Nombre=\"A\n\tB  C\"/>")).nombre_emisor, "A\n\tB  C");
}

TEST(LectorXml, Numeros) {
    // An empty optional means the value is refused, which is different from the 0 that an empty or
    // absent attribute gives.
    const std::optional<double> no;
    // The whole value must be a number, with no blanks, separators or trailing text. A value too
    // small for a double becomes 0, as with 1e-400, while one too large, such as 1e400, is
    // refused. References are replaced first, so "&#32;" is a blank and is refused like one.
    const struct {
        const char* valor;
        std::optional<double> numero;
    } casos[] = {
        {"1e3", 1000}, {"17.25", 17.25}, {"+5", 5}, {"-2.5", -2.5}, {".5", 0.5}, {"5.", 5}, {"1E-2", 0.01},
        {"000123.4500", 123.45}, {"1e-400", 0}, {"&#49;&#46;5", 1.5},
        // Left empty, the attribute reads as left out.
        {"", 0},
        {" 1", no}, {"1 ", no}, {"1,000.00", no}, {"1_000", no}, {"e5", no}, {"1e", no}, {"1e+", no}, {".", no},
        {"+-1", no}, {"0x10", no}, {"uno", no}, {"NaN", no}, {"inf", no}, {"-Infinity", no}, {"1e400", no},
        {"-1e400", no}, {"nan(1)", no}, {"&#32;", no},
    };
    for (const auto& c : casos) {
        MapaAtributos m;
        // The attribute is stored as "Valor" and asked for as "valor", since the map is searched
        // by the lower-case key.
        const xml::AtributoCrudo a[] = {{"Valor", c.valor}};
        m.cargar(a);
        EXPECT_EQ(atributo_numero(m, "valor"), c.numero) << c.valor;
    }
    MapaAtributos vacio;
    vacio.cargar({});
    EXPECT_EQ(atributo_numero(vacio, "valor"), 0.0);
    // A million digits: beyond a double's range as a whole number, exact enough as a fraction.
    MapaAtributos largo;
    // This is 10 to the power 1000000, far above the largest double, so it is refused for its size
    // and not for its length.
    const std::string millon = "1" + std::string(1000000, '0');
    const std::string fraccion = "0." + std::string(1000000, '5');
    const xml::AtributoCrudo a[] = {{"Grande", millon}, {"Fraccion", fraccion}};
    largo.cargar(a);
    EXPECT_EQ(atributo_numero(largo, "grande"), no);
    // The result must be the double nearest to five ninths even with a million digits, so neither
    // a cap on the length nor an error piling up digit by digit would pass.
    EXPECT_EQ(atributo_numero(largo, "fraccion"), 0.5555555555555556);
    // The syntax itself accepts the words; the amounts refuse what they stand for.
    EXPECT_TRUE(std::isinf(*leer_numero("Infinity")));
    // leer_numero returns a value for these words, so the refusal of "NaN" and "inf" in the table
    // above has to come from atributo_numero. Code that calls leer_numero directly must check for
    // a finite result itself.
    EXPECT_TRUE(std::isnan(*leer_numero("nan")));
    EXPECT_FALSE(leer_numero("infinit"));
}

// One bad amount refuses the whole document, even though it is stamped. The message names the
// attribute and element as written, prefix included, and quotes at most 40 bytes of the value.
// With 39 ones and a two-byte ñ the whole would take 41, so the cut falls after the ones and the
// ellipsis follows.
TEST(LectorXml, ImporteQueNoEsNumeroRechazaElDocumento) {
    const std::string millon = std::string(1000000, '9');
    const struct {
        std::string xml;
        std::string error;
    } casos[] = {
        {doc("", R"(Total="NaN")"), R"(El atributo Total de cfdi:Comprobante no es un número: "NaN")"},
        {doc("", R"(cfdi:SubTotal="1e400")"), R"(El atributo cfdi:SubTotal de cfdi:Comprobante no es un número: "1e400")"},
        {doc("", R"(TipoCambio="uno")"), R"(El atributo TipoCambio de cfdi:Comprobante no es un número: "uno")"},
        {doc("", "Total=\"" + millon + "\""),
         "El atributo Total de cfdi:Comprobante no es un número: \"" + std::string(40, '9') + "…\""},
        // Cut before a character that would not fit whole.
        {doc("", "Descuento=\"" + std::string(39, '1') + "\xC3\xB1\""),
         "El atributo Descuento de cfdi:Comprobante no es un número: \"" + std::string(39, '1') + "…\""},
        {doc(R"(<cfdi:Concepto Importe="1,160.00"/>)"),
         R"(El atributo Importe de cfdi:Concepto no es un número: "1,160.00")"},
        {doc(R"(<cfdi:Traslado Impuesto="002" TasaOCuota="16%"/>)"),
         R"(El atributo TasaOCuota de cfdi:Traslado no es un número: "16%")"},
        {doc(R"(<nomina12:Nomina TotalPercepciones="inf"/>)"),
         R"(El atributo TotalPercepciones de nomina12:Nomina no es un número: "inf")"},
        {doc(R"(<nomina12:Nomina/><nomina12:Percepcion ImporteGravado=" 5"/>)"),
         R"(El atributo ImporteGravado de nomina12:Percepcion no es un número: " 5")"},
        {doc(R"(<pago20:Pago/><pago20:DoctoRelacionado IdDocumento="x" ImpPagado="-Infinity"/>)"),
         R"(El atributo ImpPagado de pago20:DoctoRelacionado no es un número: "-Infinity")"},
        // Of two names for one key the later one counts, and is the one named.
        {doc("", R"(Total="1" total="x")"), R"(El atributo total de cfdi:Comprobante no es un número: "x")"},
    };
    for (const auto& c : casos) {
        auto r = leer_cfdi_xml(c.xml);
        // Only the start of the document is printed on failure, because one case carries a million
        // digits.
        ASSERT_FALSE(r) << c.xml.substr(0, 200);
        EXPECT_EQ(r.error(), c.error);
    }
    // A number the reader never looks at (an element it ignores, a tax inside a concept) does not
    // matter; empty amounts read as 0.
    const Cfdi c = leer_ok(doc(R"(<cfdi:Otro Total="NaN"/><cfdi:Concepto Importe="">)"
                               R"(<cfdi:Traslado Importe="x"/></cfdi:Concepto>)",
                               R"(Total="" Descuento="")"));
    // Total and Importe are present but empty, which reads as 0 and is not refused. The "x" of the
    // tax raises no error because a tax inside an open concept is passed over before its amount is
    // converted.
    EXPECT_EQ(c.total, 0);
    EXPECT_EQ(c.conceptos.at(0).importe, 0);
}

// Only the exact three-digit codes are translated. Anything else comes back unchanged, so "2" and
// " 002" are not taken for IVA, and an unknown code stays visible in the record.
TEST(LectorXml, NombresDeImpuestoYTipo) {
    EXPECT_EQ(nombre_impuesto("001"), "ISR");
    EXPECT_EQ(nombre_impuesto("002"), "IVA");
    EXPECT_EQ(nombre_impuesto("003"), "IEPS");
    for (const char* v : {"2", "IVA", "", "004", " 002"}) EXPECT_EQ(nombre_impuesto(v), v);

    // Only the single capital letters are translated. An absent attribute gives "Ingreso", but one
    // that is present and empty stays empty.
    const struct {
        const char* atributo;
        const char* tipo;
    } tipos[] = {
        {R"(TipoDeComprobante="I")", "Ingreso"}, {R"(TipoDeComprobante="E")", "Egreso"},
        {R"(TipoDeComprobante="T")", "Traslado"}, {R"(TipoDeComprobante="N")", "Nomina"},
        {R"(TipoDeComprobante="P")", "Pago"}, {R"(TipoDeComprobante="p")", "p"},
        {R"(TipoDeComprobante="ingreso")", "ingreso"}, {R"(TipoDeComprobante="")", ""},
        {R"(TipoDeComprobante="X")", "X"}, {"", "Ingreso"},
    };
    for (const auto& t : tipos) EXPECT_EQ(leer_ok(doc("", t.atributo)).tipo, t.tipo) << t.atributo;
}

TEST(LectorXml, Comprobante) {
    const Cfdi c = leer_ok(doc("", R"(Version="4.0" Serie="A" Folio="" Fecha="2024-03-01T10:00:00" )"
                                   R"(SubTotal="1000.00" Descuento="10" Total="1150.00" Moneda="USD" )"
                                   R"(TipoCambio="17.25" MetodoPago="PPD" FormaPago="99" )"
                                   R"(CondicionesDePago="30 días" LugarExpedicion="01000")"));
    EXPECT_EQ(c.version, "4.0");
    EXPECT_EQ(c.serie, "A");
    EXPECT_EQ(c.folio, "");  // present and empty is not absent
    EXPECT_EQ(c.fecha, "2024-03-01T10:00:00");
    EXPECT_EQ(c.subtotal, 1000);
    EXPECT_EQ(c.descuento, 10);
    EXPECT_EQ(c.total, 1150);
    EXPECT_EQ(c.moneda, "USD");
    EXPECT_EQ(c.tipo_cambio, 17.25);
    EXPECT_EQ(c.metodo_pago, "PPD");
    EXPECT_EQ(c.forma_pago, "99");
    EXPECT_EQ(c.condiciones_pago, "30 días");
    EXPECT_EQ(c.lugar_expedicion, "01000");
    // This comes from the stamp that doc adds, not from the Fecha of the Comprobante.
    EXPECT_EQ(c.fecha_timbrado, "2024-01-02T00:00:00");

    // A Comprobante with no attributes at all: the optional fields hold no value, while the
    // currency gets its default. The next check sets the limit of that default, as a Moneda
    // written empty is kept empty.
    const Cfdi vacio = leer_ok(doc(""));
    EXPECT_FALSE(vacio.serie);
    EXPECT_FALSE(vacio.metodo_pago);
    EXPECT_FALSE(vacio.condiciones_pago);
    EXPECT_EQ(vacio.moneda, "MXN");
    EXPECT_EQ(leer_ok(doc("", R"(Moneda="")")).moneda, "");
    // An exchange rate of zero is replaced by 1, and an empty one reads as zero first, so all
    // three end the same way and a conversion never multiplies by 0.
    for (const char* tc : {"0", "0.00", ""})
        EXPECT_EQ(leer_ok(doc("", std::string("TipoCambio=\"") + tc + "\"")).tipo_cambio, 1.0) << tc;
}

// The place of a tax decides whether it counts: those met while a concept is open are dropped, and
// the ones in the summary are kept. The text has seven taxes, two of them inside the first
// concept, so five remain, in document order with the withholding first.
TEST(LectorXml, ConceptosEImpuestos) {
    const Cfdi c = leer_ok(doc(
        R"(<cfdi:Conceptos>)"
        R"(<cfdi:Concepto ClaveProdServ="01" Descripcion="Con impuestos" Cantidad="2" ClaveUnidad="H87" )"
        R"(Unidad="Pieza" ValorUnitario="50" Importe="100" Descuento="5">)"
        R"(<cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Impuesto="002" TasaOCuota="0.16" Importe="15.2" Base="95"/>)"
        R"(</cfdi:Traslados><cfdi:Retenciones><cfdi:Retencion Impuesto="001" Importe="1"/></cfdi:Retenciones>)"
        R"(</cfdi:Impuestos></cfdi:Concepto>)"
        R"(<cfdi:Concepto ClaveProdServ="02" Importe="7"/>)"
        R"(</cfdi:Conceptos>)"
        R"(<cfdi:Impuestos><cfdi:Retenciones><cfdi:Retencion Impuesto="001" Importe="10.00"/></cfdi:Retenciones>)"
        R"(<cfdi:Traslados><cfdi:Traslado Base="95" Impuesto="002" TasaOCuota="0.160000" Importe="15.20"/>)"
        R"(<cfdi:Traslado Base="7" Impuesto="002" TipoFactor="Exento"/>)"
        R"(<cfdi:Traslado Impuesto="2" Importe="1"/><cfdi:Traslado Impuesto="IEPS"/></cfdi:Traslados></cfdi:Impuestos>)"));
    ASSERT_EQ(c.conceptos.size(), 2u);
    EXPECT_EQ(c.conceptos[0], (ConceptoCfdi{"01", "Con impuestos", 2, "H87", "Pieza", 50, 100, 5}));
    // Of the attributes missing here only Unidad shows as having no value. The other texts become
    // empty and the numbers 0.
    EXPECT_EQ(c.conceptos[1], (ConceptoCfdi{"02", "", 0, "", std::nullopt, 0, 7, 0}));
    ASSERT_EQ(c.impuestos.size(), 5u);
    EXPECT_EQ(c.impuestos[0], (ImpuestoCfdi{"ISR", "Retencion", 0, 10, 0}));
    EXPECT_EQ(c.impuestos[1], (ImpuestoCfdi{"IVA", "Traslado", 0.16, 15.2, 95}));
    // An exempt tax has neither rate nor amount, yet its row is kept with zeros so that its base
    // of 7 is not lost.
    EXPECT_EQ(c.impuestos[2], (ImpuestoCfdi{"IVA", "Traslado", 0, 0, 7}));
    EXPECT_EQ(c.impuestos[3].tipo, "2");
    EXPECT_EQ(c.impuestos[4].tipo, "IEPS");

    // An empty-element concept leaves nothing open: the summary tax after it is kept.
    const Cfdi d = leer_ok(doc(R"(<Concepto Importe="1"/><Traslado Impuesto="003" Importe="2"/>)"));
    // If the empty element left its concept open, the tax of 2 would be dropped as part of it and
    // the list below would be empty.
    ASSERT_EQ(d.conceptos.size(), 1u);
    ASSERT_EQ(d.impuestos.size(), 1u);
    EXPECT_EQ(d.impuestos[0].tipo, "IEPS");
    // An end tag named Concepto always appends what is open, even the preset after a nested one.
    const Cfdi e = leer_ok(doc(R"(<Concepto Importe="1"><Concepto Importe="2"/></Concepto>)"));
    // The nested concept takes the place of the open one, so the amount 1 is lost. It is appended
    // with its 2 as an empty element, and the outer end tag then appends a blank record with
    // amount 0.
    ASSERT_EQ(e.conceptos.size(), 2u);
    EXPECT_EQ(e.conceptos[0].importe, 2);
    EXPECT_EQ(e.conceptos[1].importe, 0);
}

TEST(LectorXml, EmisorReceptorYTimbre) {
    const Cfdi c = leer_ok(
        doc(R"(<cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA"/><cfdi:Receptor Rfc="XAXX010101000" )"
            R"(Nombre="PUBLICO" UsoCFDI="S01"/><cfdi:Addenda><Emisor Nombre="OTRO"/></cfdi:Addenda>)"));
    // The addenda's unprefixed Emisor replaces both fields, with the default where it has none.
    EXPECT_EQ(c.rfc_emisor, "");
    // Elements are matched here with or without their prefix and wherever they stand, so the last
    // Emisor read decides. The addenda has no Receptor, and that one keeps its data.
    EXPECT_EQ(c.nombre_emisor, "OTRO");
    EXPECT_EQ(c.rfc_receptor, "XAXX010101000");
    EXPECT_EQ(c.uso_cfdi, "S01");

    // Neither the missing prefix on the element nor the lower-case attribute name keeps the stamp
    // from being found.
    const Cfdi t = leer_ok(R"(<TimbreFiscalDigital uuid="6d7434a6-e3f2-47ad-9e4c-08849946afa0" )"
                           R"(SelloCFD="abc" NoCertificadoSAT="300" FechaTimbrado="2020"/>)");
    EXPECT_EQ(t.uuid, "6D7434A6-E3F2-47AD-9E4C-08849946AFA0");
    EXPECT_EQ(t.sello_cfd, "abc");
    EXPECT_EQ(t.no_certificado_sat, "300");
    // Full upper-casing, the same whatever the process locale.
    EXPECT_EQ(leer_ok("<tfd:TimbreFiscalDigital UUID=\"straße-ıi\"/>").uuid, "STRASSE-II");
}

TEST(LectorXml, NombresConMayusculasYUnicode) {
    const Cfdi c = leer_ok(
        "<CFDI:COMPROBANTE TOTAL=\"3\"><CFDI:EMISOR RFC=\"X\"/>"
        "<NOMINA12:NOMINA TIPONÓMINA=\"E\" TipoNomina=\"O\"/>"
        "<TFD:TIMBREFISCALDIGITAL UUID=\"u\"/></CFDI:COMPROBANTE>");
    EXPECT_EQ(c.total, 3);
    EXPECT_EQ(c.rfc_emisor, "X");
    ASSERT_TRUE(c.nomina);
    // The accented and the plain spelling are different keys; were they one, the later "O" would
    // win. The accented one takes precedence when both are present.
    EXPECT_EQ(c.nomina->tipo_nomina, "E");
    // The last character is the Kelvin sign, whose lower case is the ordinary letter k. A
    // conversion limited to ASCII would leave it and the accented letters as they were.
    EXPECT_EQ(minusculas("ÁÉÍÓÚÑ \u212A"), "áéíóúñ k");
    // Upper case can be longer than the source: the second and third characters each become two,
    // so a result buffer sized by character count would not do.
    EXPECT_EQ(mayusculas("ǆ ŉ ﬁ"), "Ǆ ʼN FI");
}

// The text tries the order of elements: a perception before any complement is ignored, and the
// second Nomina starts afresh, discarding the version, total and perception of the first. The
// deduction uses the prefix nomina and not nomina12, and is accepted all the same.
TEST(LectorXml, Nomina) {
    const Cfdi c = leer_ok(doc(
        R"(<nomina12:Percepcion TipoPercepcion="000" Concepto="antes" ImporteGravado="1"/>)"
        R"(<nomina12:Nomina Version="1.1" TotalPercepciones="1"><nomina12:Percepcion TipoPercepcion="X"/></nomina12:Nomina>)"
        R"(<nomina12:Nomina Version="1.2" TipoNomina="O" FechaPago="2024-01-15" FechaInicialPago="2024-01-01" )"
        R"(FechaFinalPago="2024-01-15" NumDiasPagados="15.5" TotalPercepciones="5000" TotalSueldos="6000" )"
        R"(TotalDeducciones="700" TotalOtrosPagos="12.5">)"
        R"(<nomina12:Emisor RegistroPatronal="B5510768108" RfcPatronOrigen="EKU9003173C9"/>)"
        R"(<nomina12:Receptor Curp="XEXX010101HNEXXXA4" NumSeguridadSocial="123" TipoContrato="01" )"
        R"(TipoJornada="02" SalarioBaseCotApor="490.22" SalarioDiarioIntegrado="500"/>)"
        R"(<nomina12:Percepciones><nomina12:Percepcion TipoPercepcion="001" Concepto="Sueldo" ImporteGravado="4000" )"
        R"(ImporteExento="1000"/></nomina12:Percepciones>)"
        R"(<nomina:Deduccion TipoDeduccion="002" Concepto="ISR" Importe="700"/>)"
        R"(<nomina12:OtrosPagos><nomina12:OtroPago Importe="12.5"/></nomina12:OtrosPagos>)"
        R"(</nomina12:Nomina>)"));
    ASSERT_TRUE(c.nomina);
    const NominaCfdi& n = *c.nomina;
    EXPECT_EQ(n.version_nomina, "1.2");
    EXPECT_EQ(n.tipo_nomina, "O");
    EXPECT_EQ(n.fecha_pago, "2024-01-15");
    EXPECT_EQ(n.fecha_inicial_pago, "2024-01-01");
    EXPECT_EQ(n.fecha_final_pago, "2024-01-15");
    EXPECT_EQ(n.num_dias_pagados, 15.5);
    // TotalSueldos is preferred over TotalPercepciones when both are given, so the record holds
    // 6000 and not 5000.
    EXPECT_EQ(n.total_percepciones, 6000);
    EXPECT_EQ(n.total_deducciones, 700);
    EXPECT_EQ(n.total_otros_pagos, 12.5);
    // Despite its name the field holds the employer's registration number, taken from
    // RegistroPatronal.
    EXPECT_EQ(n.rfc_patron, "B5510768108");
    EXPECT_EQ(n.curp_trabajador, "XEXX010101HNEXXXA4");
    EXPECT_EQ(n.num_seguridad_social, "123");
    EXPECT_EQ(n.tipo_contrato, "01");
    EXPECT_EQ(n.tipo_jornada, "02");
    EXPECT_EQ(n.salario_base, 490.22);
    EXPECT_EQ(n.salario_diario_integrado, 500);
    ASSERT_EQ(n.percepciones.size(), 1u);  // the earlier complement's list went with it
    EXPECT_EQ(n.percepciones[0], (NominaPercepcion{"001", "Sueldo", 4000, 1000}));
    ASSERT_EQ(n.deducciones.size(), 1u);
    EXPECT_EQ(n.deducciones[0], (NominaDeduccion{"002", "ISR", 700}));

    // Without a complement, its parts and its payroll Emisor and Receptor are ignored.
    const Cfdi sin = leer_ok(doc(R"(<nomina12:Receptor Curp="X"/><nomina12:Emisor RegistroPatronal="Y"/>)"
                                 R"(<nomina12:Deduccion Importe="1"/>)"));
    EXPECT_FALSE(sin.nomina);
    // A payroll Emisor with no registration gives an empty rfc_patron; the origin RFC is not used.
    const Cfdi origen = leer_ok(doc(R"(<nomina12:Nomina TotalSueldos=""/><nomina12:Emisor RfcPatronOrigen="R"/>)"));
    // The complement here is an empty element, closed before the payroll Emisor appears, so a
    // complement goes on receiving its parts after its own end.
    ASSERT_TRUE(origen.nomina);
    EXPECT_EQ(origen.nomina->rfc_patron, "");
    // An empty TotalSueldos counts as 0, like any other empty amount.
    EXPECT_EQ(origen.nomina->total_percepciones, 0);
}

TEST(LectorXml, Pagos) {
    const Cfdi c = leer_ok(doc(
        R"(<pago20:Pagos><pago20:Pago FechaPago="2024-02-01T12:00:00">)"
        R"(<pago20:DoctoRelacionado IdDocumento="aaaa-1" NumParcialidad="+2" ImpSaldoAnt="100" ImpPagado="40" )"
        R"(ImpSaldoInsoluto="60" MonedaDR="USD"/>)"
        R"(<pago20:DoctoRelacionado IdDocumento="" ImpPagado="1"/><pago20:DoctoRelacionado ImpPagado="1"/>)"
        R"(</pago20:Pago><pago20:Pago><pago:DoctoRelacionado IdDocumento="bbbb-2" NumeroParcialidad="3"/>)"
        R"(</pago20:Pago></pago20:Pagos>)"
        R"(<pago10:Pagos><pago10:Pago FechaPago="x"><pago10:DoctoRelacionado IdDocumento="c"/></pago10:Pago></pago10:Pagos>)"));
    // Of five related documents two remain. An empty or absent IdDocumento drops the entry, and so
    // does the prefix pago10, while pago20 and pago are both read.
    ASSERT_EQ(c.pagos.size(), 2u);
    EXPECT_EQ(c.pagos[0], (PagoDocRelacionado{"AAAA-1", 2, 100, 40, 60, "USD", "2024-02-01T12:00:00"}));
    // The second Pago has no date, and its document must not inherit the one from the Pago before
    // it. The currency falls back to MXN, and the instalment is found under its other name,
    // NumeroParcialidad.
    EXPECT_EQ(c.pagos[1], (PagoDocRelacionado{"BBBB-2", 3, 0, 0, 0, "MXN", ""}));

    // Unlike an amount, a bad instalment number never refuses the document: it becomes 1. The
    // number must fit in 32 unsigned bits, so 4294967295 is kept and 4294967296 gives 1, with no
    // wrapping round to 0.
    const struct {
        const char* atributos;
        std::uint32_t parcialidad;
    } parcialidades[] = {
        {R"(NumParcialidad="4")", 4},
        {R"(NumParcialidad="+2")", 2},
        {R"(NumParcialidad="007")", 7},
        {R"(NumParcialidad="4294967295")", 4294967295u},
        {R"(NumParcialidad="4294967296")", 1},
        {R"(NumParcialidad="-1")", 1},
        {R"(NumParcialidad="dos")", 1},
        {R"(NumParcialidad="")", 1},
        {R"(NumParcialidad="+")", 1},
        {R"(NumParcialidad=" 2")", 1},
        {"", 1},
        {R"(NumeroParcialidad="5")", 5},
        {R"(NumParcialidad="6" NumeroParcialidad="5")", 6},
        {R"(NumParcialidad="x" NumeroParcialidad="5")", 1},  // present but bad: no fallback
    };
    for (const auto& p : parcialidades) {
        // No Pago surrounds the document here, and it is still recorded, so the link does not
        // depend on its parent.
        const Cfdi d = leer_ok(doc(std::string("<pago20:DoctoRelacionado IdDocumento=\"d\" ") + p.atributos + "/>"));
        ASSERT_EQ(d.pagos.size(), 1u) << p.atributos;
        EXPECT_EQ(d.pagos[0].num_parcialidad, p.parcialidad) << p.atributos;
    }
}

TEST(LectorXml, CortadoTrasElTimbre) {
    const std::string completo = doc(R"(<cfdi:Emisor Rfc="A"/><cfdi:Concepto Importe="3"/>)", R"(Total="9")");
    // Drops only the closing tag of the root. Since elements left open at the end are no fault,
    // both texts must give equal records.
    const std::string cortado = completo.substr(0, completo.find("</cfdi:Comprobante>"));
    EXPECT_EQ(leer_ok(cortado), leer_ok(completo));
    // A concept left open at the end of the input is not appended.
    EXPECT_TRUE(leer_ok(std::string(TIMBRE) + "<Concepto Importe=\"1\">").conceptos.empty());
}

}  // namespace

namespace {

// Hostile documents of a few megabytes: each must end in a record or an error text. A reader
// that were quadratic in any of these would not finish.
TEST(LectorXml, EntradasHostiles) {
    const std::string timbre = TIMBRE;
    std::string profundo;
    // Half a million levels of nesting, enough to exhaust the call stack of a reader that went
    // down one call per level.
    for (int i = 0; i < 500000; ++i) profundo += "<a>";
    EXPECT_EQ(leer_ok(profundo + timbre).uuid, "AB-CD");  // open to the end: still a record

    std::string cerrado = profundo;
    for (int i = 0; i < 500000; ++i) cerrado += "</a>";
    // The first 500,000 end tags match and empty the list of open elements, so only this extra one
    // is at fault.
    cerrado += "</a>";
    EXPECT_EQ(leer_cfdi_xml(cerrado).error(),
              "Error parseando XML: ill-formed document: close tag `</a>` does not match any open tag");

    const std::string enorme(8 << 20, 'x');
    const Cfdi e = leer_ok("<cfdi:Emisor Nombre=\"" + enorme + "\"/>" + timbre);
    EXPECT_EQ(e.nombre_emisor.size(), enorme.size());

    std::string muchos = "<cfdi:Comprobante";
    // Every name is different as written but gives the same key, total, so none is dropped as a
    // repeat and each replaces the value before it. Looking for repeats by comparing with all
    // earlier names would take some twenty thousand million steps.
    for (int i = 0; i < 200000; ++i) muchos += " p" + std::to_string(i) + ":Total=\"" + std::to_string(i) + "\"";
    muchos += " Total=\"1\" Total=\"2\">" + timbre;
    EXPECT_EQ(leer_ok(muchos).total, 1);  // the plain Total is the last distinct name; its repeat is skipped

    std::string repetidos = "<cfdi:Emisor";
    // The opposite case: one name repeated 200,000 times, of which only the first, with the value
    // "0", is kept.
    for (int i = 0; i < 200000; ++i) repetidos += " Nombre=\"" + std::to_string(i) + "\"";
    EXPECT_EQ(leer_ok(repetidos + "/>" + timbre).nombre_emisor, "0");

    // No semicolon follows any of these ampersands, so a search to the end of the value from each
    // one would be quadratic. The text must come out untouched, which is why the size grows only
    // by the two characters of the final "&#".
    std::string ampersands(4 << 20, '&');
    EXPECT_EQ(leer_ok("<cfdi:Emisor Nombre=\"" + ampersands + "&#\"/>" + timbre).nombre_emisor.size(),
              ampersands.size() + 2);

    std::string sin_cerrar = timbre;
    for (int i = 0; i < 100000; ++i) sin_cerrar += "<!-- x --><?p ?><![CDATA[<]]>";
    // The stamp was read long before this point, but an unclosed comment still refuses the
    // document, unlike an element left open.
    sin_cerrar += "<!-- sin fin";
    EXPECT_EQ(leer_cfdi_xml(sin_cerrar).error(),
              "Error parseando XML: syntax error: comment not closed: `-->` not found before end of input");

    // The length is given because the text holds zero bytes; without it the string would end at
    // the first one and be empty.
    const std::string binario("\x00\xff<\x00>\xfe", 6);
    EXPECT_FALSE(leer_cfdi_xml(binario));
}

}  // namespace
