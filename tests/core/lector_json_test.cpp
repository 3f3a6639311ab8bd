// The reader of JSON text must agree with the reader of parsed values on every text it takes,
// and leave everything else to it.
#include <gtest/gtest.h>

#include "llamada.h"
#include "model/cfdi.h"
#include "model/lector_json.h"

using namespace corvan;

namespace {

// Both readings of one argument: from the parsed value, and from the kept text.
template <class T>
void mismas_lecturas(const std::string& texto, std::string_view clave) {
    // With exceptions turned off an invalid text gives a discarded value. A row must be valid
    // JSON, or there would be no parsed reading to compare with.
    const json v = json::parse(texto, nullptr, false);
    ASSERT_FALSE(v.is_discarded()) << texto;
    const Peticion parseada{"prueba", Argumentos(v), nullptr};
    const Peticion de_texto{"prueba", Argumentos::de_texto(texto), nullptr};
    const Res<T> a = leer_arg<T>(parseada, clave);
    const Res<T> b = leer_arg<T>(de_texto, clave);
    // This has to stop the helper, because the next line reads *b on the strength of a alone. Only
    // this call returns; the caller's loop goes on with its next text.
    ASSERT_EQ(a.has_value(), b.has_value()) << texto;
    if (a) EXPECT_EQ(*a, *b) << texto;
    else EXPECT_EQ(a.error(), b.error()) << texto;
}

// The keys left out here, such as serie, folio and nomina, are optional. The pieces that the test
// below replaces must stay spelled exactly as they are, spacing included.
const std::string CFDI_MINIMO =
    R"({"uuid":"U1","version":"4.0","tipo":"I","estatus":"Vigente","fecha":"2024-01-01","fecha_timbrado":"t",)"
    R"("sello_cfd":"","no_certificado_sat":"","rfc_emisor":"E","nombre_emisor":"N","lugar_expedicion":"1",)"
    R"("rfc_receptor":"R","nombre_receptor":"M","uso_cfdi":"G03","subtotal":1,"descuento":0,"total":1.16,)"
    R"("moneda":"MXN","tipo_cambio":1,"impuestos":[],"conceptos":[],"pagos":[]})";

TEST(LectorTexto, CoincideConElValorParseado) {
    const std::string c = CFDI_MINIMO;
    // Swaps the first match for por and wraps the record in an argument object. The quote before
    // total keeps the search from stopping at subtotal. A piece that is not found makes replace
    // throw, as npos is past the end.
    auto con = [&](const std::string& reemplazo, const std::string& por) {
        std::string t = c;
        t.replace(t.find(reemplazo), reemplazo.size(), por);
        return R"({"cfdis":[)" + t + "]}";
    };
    // Rows state no expected result, only that both readings agree, so a row may be an error on
    // both sides. Among the numbers, the thirty digits do not fit in 64 bits, 1e-400 is below the
    // smallest double, and 4294967296 is 2^32, one past what 32 bits hold.
    const std::string casos[] = {
        R"({"cfdis":[]})",
        R"({"cfdis":[)" + c + "," + c + "]}",
        "\xEF\xBB\xBF" R"( { "otro" : [1, {"a": null}], "cfdis" : [ )" + c + " ] } ",
        R"({"cfdis":[)" + c + R"(],"cfdis":[]})",                     // repeated: the last one counts
        R"({"cfdis":5})",
        R"({"cfdis":[5]})",
        R"({"cfdi":[]})",
        con(R"("total":1.16)", R"("total":-0)"),                      // an integer zero is plain zero
        con(R"("total":1.16)", R"("total":-0.0)"),
        con(R"("total":1.16)", R"("total":123456789012345678901234567890)"),
        con(R"("total":1.16)", R"("total":1e-400)"),
        con(R"("total":1.16)", R"("total":2.5E+3)"),
        con(R"("total":1.16)", R"("total":"1")"),
        con(R"("total":1.16)", R"("total":null)"),
        con(R"("uuid":"U1")", R"("uuid":"\u00e9\ud83d\ude00\n\"\/")"),
        con(R"("uuid":"U1")", R"("uuid":"é€")"),
        con(R"("uuid":"U1")", R"("uuid":5)"),
        con(R"("uuid":"U1",)", ""),                                    // missing required field
        con(R"("uuid":"U1")", R"("uuid":"U1","uuid":"U2")"),          // repeated key inside a record
        con(R"("impuestos":[])", R"("impuestos":[{"tipo":"IVA","traslado_retencion":"Traslado","tasa":0.16,"importe":16,"base_impuesto":100}])"),
        con(R"("impuestos":[])", R"("impuestos":[["IVA","Traslado",0.16,16,100]])"),  // array form
        con(R"("pagos":[])", R"("pagos":[{"uuid_doc":"D","num_parcialidad":2,"imp_saldo_ant":1,"imp_pagado":1,"imp_saldo_insoluto":0,"moneda_dr":"MXN","fecha_pago":"f"}])"),
        con(R"("pagos":[])", R"("pagos":[{"uuid_doc":"D","num_parcialidad":2.0,"imp_saldo_ant":1,"imp_pagado":1,"imp_saldo_insoluto":0,"moneda_dr":"MXN","fecha_pago":"f"}])"),
        con(R"("pagos":[])", R"("pagos":[{"uuid_doc":"D","num_parcialidad":-1,"imp_saldo_ant":1,"imp_pagado":1,"imp_saldo_insoluto":0,"moneda_dr":"MXN","fecha_pago":"f"}])"),
        con(R"("pagos":[])", R"("pagos":[{"uuid_doc":"D","num_parcialidad":4294967296,"imp_saldo_ant":1,"imp_pagado":1,"imp_saldo_insoluto":0,"moneda_dr":"MXN","fecha_pago":"f"}])"),
        con(R"("pagos":[])", R"("pagos":[],"nomina":null,"serie":null,"folio":"F")"),
        con(R"("pagos":[])", R"("pagos":[],"nomina":{"version_nomina":"1.2"})"),
    };
    for (const auto& t : casos) mismas_lecturas<std::vector<Cfdi>>(t, "cfdis");
    for (const char* t : {R"({"x":"a\u0000b"})", R"({"x":"","x":"b"})", R"({"x":null})", R"({"y":1})", R"([1])"})
        mismas_lecturas<std::string>(t, "x");
    // Each text is read as an integer and as a double. The parser holds 1e2 as floating point
    // because of its exponent, though its value is the whole number 100.
    for (const char* t : {R"({"n":7})", R"({"n":-0})", R"({"n":7.5})", R"({"n":1e2})", R"({"n":"7"})"}) {
        mismas_lecturas<std::uint32_t>(t, "n");
        mismas_lecturas<double>(t, "n");
    }
}

TEST(LectorTexto, ElCasoLlanoNoPasaPorElValor) {
    const std::string texto = R"({"cfdis":[)" + CFDI_MINIMO + "]}";
    const Peticion p{"prueba", Argumentos::de_texto(texto), nullptr};
    // Called directly rather than through leer_arg, which could succeed by way of the parsed value
    // and hide that the text reader had given up.
    auto v = leer_arg_de_texto<std::vector<Cfdi>>(p, "cfdis");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 1u);
    EXPECT_EQ((*v)[0].uuid, "U1");
    EXPECT_DOUBLE_EQ((*v)[0].total, 1.16);
    EXPECT_FALSE((*v)[0].serie);
    EXPECT_EQ((*v)[0], Cfdi::deserialize(json::parse(CFDI_MINIMO)).value());
    // The pointer turns null once the arguments are parsed, so a text still present shows the
    // reading worked from it alone.
    ASSERT_NE(p.args.texto(), nullptr);  // nothing was parsed
}

TEST(LectorTexto, ValidezComoElParser) {
    // The parser is the reference here too. Some texts sit on either side of a rule: 1e400
    // overflows and is refused while 1e-400 is taken as zero, and a lone surrogate escape fails
    // while a high and low pair passes. The raw bytes include a cut character, an encoded
    // surrogate, a value past U+10FFFF and an overlong form.
    const char* textos[] = {
        "", " ", "{}", "[]", "[1,]", "[,1]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "01", "-", "-0", "1.", ".5", "1e",
        "1e+", "1E5", "1e400", "-1e400", "1e-400", "123456789012345678901234567890", "tru", "true", "nul", "null",
        "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\udc00\"", "\"\\x\"", "\"a\tb\"", "\"\x7f\"",
        "\"\xc3\xa9\"", "\"\xc3\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xc0\xaf\"", "\xEF\xBB\xBF[1]",
        "[1] x", "[[[[[]]]]]", "[[[[[]]]]", "{\"a\":{\"b\":[1,{\"c\":null}]}}", "\"a\"\"b\"", "1 2", "[1]\n\r\t ",
    };
    for (const char* t : textos)
        EXPECT_EQ(json_valido(t), !json::parse(t, nullptr, false).is_discarded()) << t;
    // A NUL byte where a token may start ends the text for the parser; inside a value it is an error.
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, where a plain literal turned into a string would be
    // cut at the first one.
    for (const std::string& t : {"5\0\0\r"s, "[1] \0x"s, "\0"s, "[1,\0]"s, "\"a\0\""s, "{\"a\":\0}"s})
        EXPECT_EQ(json_valido(t), !json::parse(t, nullptr, false).is_discarded()) << t.size();
    // Deep nesting is checked without recursion.
    const std::string hondo = std::string(200000, '[') + std::string(200000, ']');
    // A check that called itself for each level would need 200,000 nested frames for this text.
    EXPECT_TRUE(json_valido(hondo));
}

TEST(Argumentos, TextoSeParseaAlUsarloYSeBorra) {
    Argumentos a = Argumentos::de_texto(R"({"password":"secreto","n":1})");
    ASSERT_TRUE(a);
    // Has to come before the next line, because reaching the value through *a is what triggers the
    // parsing.
    ASSERT_NE(a.texto(), nullptr);
    EXPECT_EQ((*a)["n"], 1);
    EXPECT_EQ(a.texto(), nullptr);  // parsed once, the text is gone
    EXPECT_FALSE(Argumentos());
    EXPECT_TRUE(Argumentos(json::object()) == json::object());
}

}  // namespace
