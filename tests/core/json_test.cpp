/*
 * Pins down the exact text that JSON values are written as and the exact error that reading one
 * gives. Small helpers turn a call into a single string, so a row is just an input and the string
 * expected. On the writing side a double, a string or a whole object is rendered and compared. On
 * the reading side json::parse runs first and its value goes to the typed readers, alone or
 * through the record Prueba, with "ok" standing for success.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/json.h"

using namespace corvan;

namespace {

std::string numero(double v) {
    std::string s;
    escribir_numero(s, v);
    return s;
}

TEST(NumeroJson, ReglaDelNumero) {
    // The spelling changes at both ends of the plain range: 1e15 is written out with ".0" while
    // 1e16 takes an exponent, and 0.00001 stays plain while 0.000001 becomes 1e-6. Infinity and
    // NaN have no JSON form and come out as null. 0.1 + 0.2 needs all 17 digits to read back as
    // the same double.
    const struct {
        double v;
        const char* esperado;
    } casos[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.16, "0.16"},
        {1500, "1500.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {0.0000015, "1.5e-6"},
        {-2.5, "-2.5"},
        {16.5, "16.5"},
        {1160.04, "1160.04"},
        {123456789012345.6, "123456789012345.6"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {-1e100, "-1e+100"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : casos) EXPECT_EQ(numero(c.v), c.esperado) << c.v;
}

TEST(TextoJson, Escapes) {
    EXPECT_EQ(texto_json("a\nb\tc\"d\\e"), "\"a\\nb\\tc\\\"d\\\\e\"");
    EXPECT_EQ(texto_json("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
    // The length 7 counts the bytes given. Backspace, form feed and carriage return have short
    // escapes, the other two controls take the four-digit form in lowercase hex, and 0x7f and the
    // slash pass unchanged.
    EXPECT_EQ(texto_json(std::string("\x01\x08\x0c\x0d\x1f\x7f/", 7)), "\"\\u0001\\b\\f\\r\\u001f\x7f/\"");
    // Without the explicit length the constructor would stop at the NUL and the string would be
    // empty.
    EXPECT_EQ(texto_json(std::string("\0", 1)), "\"\\u0000\"");
}

TEST(EscritorJson, ComasYAnidamiento) {
    EscritorJson w;
    w.abrir_objeto();
    campo(w, "a", std::vector<std::string>{});
    campo(w, "b", std::optional<std::string>());
    campo(w, "c", std::vector<std::pair<std::string, std::string>>{{"k", "v"}, {"x", "y"}});
    campo(w, "d", std::uint32_t{4294967295u});
    campo(w, "e", std::int64_t{-7});
    campo(w, "f", false);
    w.cerrar_objeto();
    EXPECT_EQ(w.str(), R"({"a":[],"b":null,"c":[["k","v"],["x","y"]],"d":4294967295,"e":-7,"f":false})");
}

template <class T>
std::string error_de(const char* texto) {
    T destino{};
    auto e = leer_valor(json::parse(texto), destino);
    return e ? *e : "ok";
}

TEST(LectoresJson, TextosDeError) {
    EXPECT_EQ(error_de<std::string>("null"), "invalid type: null, expected a string");
    EXPECT_EQ(error_de<std::string>("2024"), "invalid type: integer `2024`, expected a string");
    EXPECT_EQ(error_de<std::string>("true"), "invalid type: boolean `true`, expected a string");
    EXPECT_EQ(error_de<std::string>("[1]"), "invalid type: sequence, expected a string");
    EXPECT_EQ(error_de<std::string>("{}"), "invalid type: map, expected a string");
    EXPECT_EQ(error_de<double>("\"12\""), "invalid type: string \"12\", expected f64");
    EXPECT_EQ(error_de<double>(R"("a\"b\\c\n")"), R"(invalid type: string "a\"b\\c\n", expected f64)");
    EXPECT_EQ(error_de<double>("null"), "invalid type: null, expected f64");
    EXPECT_EQ(error_de<double>("1160"), "ok");
    EXPECT_EQ(error_de<std::uint32_t>("4294967295"), "ok");
    // An integer outside the target's range is an invalid value, not an invalid type: 4294967296
    // is 2^32, one past the u32 maximum.
    EXPECT_EQ(error_de<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(error_de<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32");
    // A number written with a fraction or an exponent is refused for an integer even when it is
    // whole. The message prints the parsed value, so 3e0 below shows as 3.0.
    EXPECT_EQ(error_de<std::uint32_t>("3.0"), "invalid type: floating point `3.0`, expected u32");
    EXPECT_EQ(error_de<std::uint32_t>("3e0"), "invalid type: floating point `3.0`, expected u32");
    EXPECT_EQ(error_de<std::int64_t>("-9223372036854775808"), "ok");
    EXPECT_EQ(error_de<std::int64_t>("9223372036854775808"),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(error_de<bool>("1"), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(error_de<std::vector<std::string>>("{}"), "invalid type: map, expected a sequence");
    EXPECT_EQ(error_de<std::vector<std::string>>("null"), "invalid type: null, expected a sequence");
    EXPECT_EQ(error_de<std::vector<std::string>>(R"(["a",1])"), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(error_de<std::optional<std::string>>("null"), "ok");
}

// A small record to exercise the generic reader the real records are built on.
struct Prueba {
    std::string a;
    std::optional<std::string> b;
    double c = 0;
    std::vector<std::string> d;
    static Res<Prueba> deserialize(const json& v) {
        Prueba p;
        // Each entry ties a key to a member of p, so p has to exist first and leer_registro fills
        // it in place. The order here is also the order of positions when the record comes as an
        // array.
        const CampoLector campos[] = {campo_lector("a", p.a), campo_lector("b", p.b), campo_lector("c", p.c),
                                      campo_lector("d", p.d)};
        if (auto e = leer_registro(v, "Prueba", campos)) return fallo(*e);
        return p;
    }
};

std::string leer_prueba(const char* texto) {
    auto r = Prueba::deserialize(json::parse(texto));
    return r ? "ok" : r.error();
}

TEST(LectorRegistro, FormasYErrores) {
    EXPECT_EQ(leer_prueba(R"({"a":"x","c":1,"d":[]})"), "ok");
    EXPECT_EQ(leer_prueba(R"({"a":"x","b":null,"c":1,"d":[],"extra":{"lo":"que sea"}})"), "ok");
    EXPECT_EQ(leer_prueba(R"({"c":1})"), "missing field `a`");
    // b is missing as well, but being optional it is not reported.
    EXPECT_EQ(leer_prueba(R"({"a":"x","c":1})"), "missing field `d`");
    EXPECT_EQ(leer_prueba(R"({"A":"x","c":1,"d":[]})"), "missing field `a`");
    // Members are taken in byte order of their keys: "a" is checked before "c".
    EXPECT_EQ(leer_prueba(R"({"c":"no","a":5,"d":[]})"), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(leer_prueba(R"(5)"), "invalid type: integer `5`, expected struct Prueba");
    EXPECT_EQ(leer_prueba(R"(["x",null,1,[]])"), "ok");
    EXPECT_EQ(leer_prueba(R"(["x",null,1])"), "invalid length 3, expected struct Prueba with 4 elements");
    // Elements are read before the length is judged: this array is also one short, yet the wrong
    // type in third place is what gets reported.
    EXPECT_EQ(leer_prueba(R"(["x",null,"1"])"), "invalid type: string \"1\", expected f64");
    EXPECT_EQ(leer_prueba(R"(["x",null,1,[],0])"), "invalid length 5, expected fewer elements in array");

    auto p = Prueba::deserialize(json::parse(R"(["x","y",2.5,["q"]])"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->b, "y");
    EXPECT_EQ(p->c, 2.5);
    EXPECT_EQ(p->d, std::vector<std::string>{"q"});
}

}  // namespace
