/*
 * Pins down how SolicitudParams is read from JSON, both directly and as a command argument. Most
 * cases pass JSON text through leer, which parses it and calls deserialize; leer_params wraps the
 * same text in a Peticion so the argument path and its error prefix are covered too. The error
 * texts are compared in full, so changing a word, a quote mark or the order in which fields are
 * checked breaks these tests.
 */
#include <gtest/gtest.h>

#include "model/solicitud_params.h"

using namespace corvan;

namespace {

Res<SolicitudParams> leer(const char* texto) { return SolicitudParams::deserialize(json::parse(texto)); }

// The text given here is the whole argument object, so the request itself has to sit under a
// "params" key.
Res<SolicitudParams> leer_params(const char* args) {
    Peticion p{"solicitar_descarga", json::parse(args), nullptr};
    return leer_arg_solicitud_params(p);
}

}  // namespace

TEST(SolicitudParams, ObjetoMinimoDejaLosOpcionalesAusentes) {
    // The unknown key "otra" must be ignored rather than rejected. The receiver list is empty but
    // still written out, because leaving it out is an error, as TextosDeError shows.
    auto r = leer(R"({"rfc":"AAA010101AAA","es_emitidos":true,"tipo_solicitud":"CFDI","rfc_receptores":[],"otra":5})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->rfc, "AAA010101AAA");
    EXPECT_TRUE(r->es_emitidos);
    EXPECT_EQ(r->tipo_solicitud, "CFDI");
    EXPECT_TRUE(r->rfc_receptores.empty());
    for (const auto* o : {&r->folio_uuid, &r->fecha_inicio, &r->fecha_fin, &r->rfc_emisor, &r->tipo_comprobante,
                          &r->estado_comprobante, &r->complemento, &r->rfc_a_cuenta_terceros})
        EXPECT_FALSE(o->has_value());
}

TEST(SolicitudParams, NuloYAusenteSonLoMismoYElVacioEstaPresente) {
    auto r = leer(R"({"rfc":"A","es_emitidos":false,"tipo_solicitud":"CFDI","rfc_receptores":["X","Y"],
                      "folio_uuid":"","estado_comprobante":null,"fecha_inicio":"2024-01-01T00:00:00"})");
    ASSERT_TRUE(r) << r.error();
    // This has to be an ASSERT: the next line dereferences the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(r->folio_uuid.has_value());
    EXPECT_EQ(*r->folio_uuid, "");
    EXPECT_FALSE(r->estado_comprobante.has_value());
    EXPECT_EQ(r->fecha_inicio.value_or("?"), "2024-01-01T00:00:00");
    EXPECT_EQ(r->rfc_receptores, (std::vector<std::string>{"X", "Y"}));
}

TEST(SolicitudParams, FormaDeListaIgualALaDeObjeto) {
    // The list form is positional: folio_uuid is third (null here), tipo_solicitud sixth and
    // rfc_receptores seventh. Reordering the fields would silently put one string into another's
    // place.
    auto a = leer(R"(["R",true,null,"i","f","Metadata",["X"],"E","I","Cancelado","c","T"])");
    auto o = leer(R"({"rfc":"R","es_emitidos":true,"fecha_inicio":"i","fecha_fin":"f","tipo_solicitud":"Metadata",
                      "rfc_receptores":["X"],"rfc_emisor":"E","tipo_comprobante":"I","estado_comprobante":"Cancelado",
                      "complemento":"c","rfc_a_cuenta_terceros":"T"})");
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(o) << o.error();
    for (const auto* r : {&*a, &*o}) {
        EXPECT_EQ(r->rfc, "R");
        EXPECT_FALSE(r->folio_uuid.has_value());
        EXPECT_EQ(r->fecha_fin, std::optional<std::string>("f"));
        EXPECT_EQ(r->rfc_emisor, std::optional<std::string>("E"));
        EXPECT_EQ(r->tipo_comprobante, std::optional<std::string>("I"));
        EXPECT_EQ(r->estado_comprobante, std::optional<std::string>("Cancelado"));
        EXPECT_EQ(r->complemento, std::optional<std::string>("c"));
        EXPECT_EQ(r->rfc_a_cuenta_terceros, std::optional<std::string>("T"));
    }
}

TEST(SolicitudParams, TextosDeError) {
    // Several inputs are wrong in two ways to fix which error wins. Without rfc and
    // rfc_receptores, rfc is reported; with a string in es_emitidos and a number in
    // tipo_solicitud, es_emitidos is reported. A camelCase key counts as missing, and lists of 11
    // and 13 elements fail with different wording.
    struct Caso {
        const char* json;
        const char* error;
    } casos[] = {
        {R"({"rfc":"A","es_emitidos":true,"tipo_solicitud":"C"})", "missing field `rfc_receptores`"},
        {R"({"es_emitidos":true,"tipo_solicitud":"C"})", "missing field `rfc`"},
        {R"({"rfc":"A","esEmitidos":true,"tipoSolicitud":"C","rfcReceptores":[]})", "missing field `es_emitidos`"},
        {R"({"rfc":"A","es_emitidos":1,"tipo_solicitud":"C","rfc_receptores":[]})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"rfc":"A","es_emitidos":"true","tipo_solicitud":5,"rfc_receptores":[]})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"rfc":"A","es_emitidos":true,"tipo_solicitud":"C","rfc_receptores":"X"})",
         "invalid type: string \"X\", expected a sequence"},
        {R"({"rfc":"A","es_emitidos":true,"tipo_solicitud":"C","rfc_receptores":[3]})",
         "invalid type: integer `3`, expected a string"},
        {R"(["R",true,null,"i","f","M",[],"E","I","V","c"])",
         "invalid length 11, expected struct SolicitudParams with 12 elements"},
        {R"([])", "invalid length 0, expected struct SolicitudParams with 12 elements"},
        {R"(["R",true,null,"i","f","M",[],"E","I","V","c","T",1])",
         "invalid length 13, expected fewer elements in array"},
        {R"("texto")", "invalid type: string \"texto\", expected struct SolicitudParams"},
        {R"(null)", "invalid type: null, expected struct SolicitudParams"},
    };
    for (const auto& c : casos) {
        auto r = leer(c.json);
        // A wrongly accepted input ends the test here, since there would be no error to read; a
        // wrong text only fails its own case and the loop goes on.
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error(), c.error) << c.json;
    }
}

TEST(SolicitudParams, ErrorDeArgumentoNombraParamsYElComando) {
    auto r = leer_params(R"({"params":{"rfc":"A"}})");
    ASSERT_FALSE(r);
    // The message has two layers: a prefix naming the argument and the command, then the cause
    // from the deserializer. Three required fields are missing here, and es_emitidos is the first
    // reported.
    EXPECT_EQ(r.error(), "invalid args `params` for command `solicitar_descarga`: missing field `es_emitidos`");
    // Without the "params" key the prefix stays the same, but the cause names the missing key
    // instead of a field.
    auto falta = leer_params(R"({})");
    ASSERT_FALSE(falta);
    EXPECT_EQ(falta.error(), "invalid args `params` for command `solicitar_descarga`: command solicitar_descarga "
                             "missing required key params");
    auto bien = leer_params(R"({"params":{"rfc":"A","es_emitidos":false,"tipo_solicitud":"CFDI","rfc_receptores":[]}})");
    ASSERT_TRUE(bien) << bien.error();
    EXPECT_FALSE(bien->es_emitidos);
}
