// The DIOT line record: its JSON object, the two forms the reader takes, and the `lineas`
// argument of generar_txt_diot.
#include <gtest/gtest.h>

#include "llamada.h"
#include "model/diot_linea.h"

using namespace corvan;

namespace {

// A line with a distinct value in every field, so a field written or read in the wrong place shows.
DiotLinea linea_completa() {
    DiotLinea l;
    // n is the field's declared position from 1, text fields included, so a number in a failure
    // leads back to its field. Odd positions hold -n * 1000 and even ones n, which covers both
    // signs: field 37 gets -37000 and field 46 gets 46.
    std::int64_t n = 0;
    for (const auto& c : CAMPOS_DIOT) {
        ++n;
        // The type of the member pointer held in the variant picks the branch at compile time.
        // l.*m is an lvalue, so decltype gives a reference; without remove_reference_t neither
        // is_same test would match.
        std::visit(
            [&](auto m) {
                using T = std::remove_reference_t<decltype(l.*m)>;
                if constexpr (std::is_same_v<T, std::string>) l.*m = std::string(c.nombre) + "·";
                else if constexpr (std::is_same_v<T, std::uint32_t>) l.*m = 4294967295u;
                else l.*m = n % 2 ? -n * 1000 : n;
            },
            c.miembro);
    }
    return l;
}

// Folds both outcomes into one string, so a single table can list accepted and rejected values
// side by side.
std::string error_de(const json& v) {
    auto r = DiotLinea::deserialize(v);
    return r ? "ok" : r.error();
}

TEST(DiotLinea, EscribeLos53CamposEnOrdenYSeReleeIgual) {
    const DiotLinea l = linea_completa();
    const std::string texto = serializar(l);
    const json v = json::parse(texto);
    // Repeated keys would collapse in the parse, so 53 here means 53 distinct keys.
    ASSERT_EQ(v.size(), 53u);
    // nlohmann keeps keys sorted, so check the written order on the text itself.
    std::size_t desde = 0;
    // Each search starts at the previous key, so a key written too early is not found and gives
    // npos. The quotes and the colon keep a name from matching inside a longer one or a text
    // value.
    for (const auto& c : CAMPOS_DIOT) {
        // A char, not a one-quote text: GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
        const auto pos = texto.find('"' + std::string(c.nombre) + "\":", desde);
        ASSERT_NE(pos, std::string::npos) << c.nombre;
        desde = pos;
    }
    // The comma closes the number, so a longer one that starts with the same digits does not
    // match.
    EXPECT_NE(texto.find("\"num_cfdi\":4294967295,"), std::string::npos);
    EXPECT_NE(texto.find("\"iva_noacred_prop_import_intang\":-37000,"), std::string::npos);
    EXPECT_NE(texto.find("\"iva_noacred_exento_import_tang\":46,"), std::string::npos);
    auto leida = DiotLinea::deserialize(v);
    ASSERT_TRUE(leida) << leida.error();
    EXPECT_EQ(*leida, l);

    // The array form in declared order reads the same record.
    json arreglo = json::array();
    // Values are fetched by name in table order; walking v itself would give them in sorted key
    // order and put them in the wrong places.
    for (const auto& c : CAMPOS_DIOT) arreglo.push_back(v.at(std::string(c.nombre)));
    auto de_arreglo = DiotLinea::deserialize(arreglo);
    ASSERT_TRUE(de_arreglo) << de_arreglo.error();
    EXPECT_EQ(*de_arreglo, l);
}

TEST(DiotLinea, ErroresDeLectura) {
    const json base = json::parse(serializar(DiotLinea{}));
    // Works on a fresh copy of base, so cases do not affect one another. Changes are merged before
    // the key is removed; using both swaps pais for PAIS and leaves the real field missing.
    auto con = [&](const json& cambios, const char* quitar = nullptr) {
        json v = base;
        v.update(cambios);
        if (quitar) v.erase(quitar);
        return v;
    };
    auto sin = [&](const char* clave) { return con(json::object(), clave); };
    json arreglo = json::array();
    for (const auto& c : CAMPOS_DIOT) arreglo.push_back(base.at(std::string(c.nombre)));
    json corto = arreglo;
    corto.erase(corto.end() - 1);
    json largo = arreglo;
    largo.push_back(0);

    // Limits are tried on both sides: 4294967295 fits u32 and 4294967296 does not. A whole number
    // written as a float, such as 3.0, is still refused. An empty object names tipo_tercero
    // although base_0 sorts before it, so missing fields are not reported in the byte order used
    // for reading values.
    const std::pair<json, std::string> casos[] = {
        {base, "ok"},
        {json::object(), "missing field `tipo_tercero`"},
        {sin("manifiesto"), "missing field `manifiesto`"},
        {sin("iva_exento"), "missing field `iva_exento`"},
        {con({{"tipo_tercero", nullptr}}), "invalid type: null, expected a string"},
        {con({{"tipo_tercero", ""}}), "ok"},
        {con({{"num_cfdi", 4294967295u}}), "ok"},
        {con({{"num_cfdi", 4294967296u}}), "invalid value: integer `4294967296`, expected u32"},
        {con({{"num_cfdi", -1}}), "invalid value: integer `-1`, expected u32"},
        {con({{"num_cfdi", 3.0}}), "invalid type: floating point `3.0`, expected u32"},
        {con({{"base_16", -5}}), "ok"},
        {con({{"base_16", 1500.5}}), "invalid type: floating point `1500.5`, expected i64"},
        {con({{"base_16", 1500.0}}), "invalid type: floating point `1500.0`, expected i64"},
        {con({{"base_16", "1500"}}), "invalid type: string \"1500\", expected i64"},
        {con({{"base_16", 9223372036854775807LL}}), "ok"},
        {con({{"base_16", 9223372036854775808ULL}}), "invalid value: integer `9223372036854775808`, expected i64"},
        // Members are read in byte order of their keys: base_0 comes before tipo_tercero.
        {con({{"tipo_tercero", 1}, {"base_0", "x"}}), "invalid type: string \"x\", expected i64"},
        // Unknown keys, and field names in other letter case, are skipped whatever their value.
        {con({{"PAIS", nullptr}, {"otra", json::array()}}), "ok"},
        {con({{"PAIS", "MX"}}, "pais"), "missing field `pais`"},
        {arreglo, "ok"},
        {corto, "invalid length 52, expected struct DiotLinea with 53 elements"},
        {json::array(), "invalid length 0, expected struct DiotLinea with 53 elements"},
        {largo, "invalid length 54, expected fewer elements in array"},
        {"texto", "invalid type: string \"texto\", expected struct DiotLinea"},
        {7, "invalid type: integer `7`, expected struct DiotLinea"},
        {nullptr, "invalid type: null, expected struct DiotLinea"},
    };
    for (const auto& [valor, esperado] : casos) EXPECT_EQ(error_de(valor), esperado) << valor.dump();
}

// The lookup needs the exact name: another letter case, a trailing space or a mere prefix such as
// iva gives null.
TEST(DiotLinea, CampoPorClaveYNombreEsperado) {
    ASSERT_NE(campo_diot_por_clave("iva_retenido"), nullptr);
    EXPECT_EQ(campo_diot_por_clave("iva_retenido")->nombre, "iva_retenido");
    DiotLinea l;
    l.iva_retenido = 42;
    // std::get throws if the table holds another type for this field, and the 42 shows that the
    // pointer reaches this member and not a neighbour.
    EXPECT_EQ(l.*std::get<std::int64_t DiotLinea::*>(campo_diot_por_clave("iva_retenido")->miembro), 42);
    for (const char* clave : {"IVA_RETENIDO", "iva_retenido ", "", "iva", "struct"})
        EXPECT_EQ(campo_diot_por_clave(clave), nullptr) << clave;
    // Comparing addresses also catches a repeated name, since the lookup could return only one of
    // its entries.
    for (const auto& c : CAMPOS_DIOT) EXPECT_EQ(campo_diot_por_clave(c.nombre), &c);
    EXPECT_EQ(esperado_diot_linea(), "struct DiotLinea");
}

TEST(DiotLinea, ArgumentoLineas) {
    auto leer = [](std::optional<json> args) {
        Peticion p{"generar_txt_diot", std::move(args), nullptr};
        auto r = leer_arg_lineas(p);
        return r ? "ok:" + std::to_string(r->size()) : r.error();
    };
    const json una = json::parse(serializar(linea_completa()));
    json mala = una;
    mala.erase("iva_exento");
    const std::string prefijo = "invalid args `lineas` for command `generar_txt_diot`: ";
    EXPECT_EQ(leer(json{{"lineas", json::array()}}), "ok:0");
    EXPECT_EQ(leer(json{{"lineas", {una, una}}}), "ok:2");
    // The elements are read in order and the first bad one decides: mala fails before the 5 is
    // reached, and the message carries no index.
    EXPECT_EQ(leer(json{{"lineas", {una, mala, 5}}}), prefijo + "missing field `iva_exento`");
    EXPECT_EQ(leer(json{{"lineas", json::object()}}), prefijo + "invalid type: map, expected a sequence");
    // A key present with null is a type error, while an absent key gets its own message.
    EXPECT_EQ(leer(json{{"lineas", nullptr}}), prefijo + "invalid type: null, expected a sequence");
    EXPECT_EQ(leer(json::object()), prefijo + "command generar_txt_diot missing required key lineas");
}

}  // namespace
