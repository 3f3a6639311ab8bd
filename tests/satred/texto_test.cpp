// Strict Base64 of packages and the UTF-8 reading of SAT answers.
#include <gtest/gtest.h>

#include "sat/base64_estricto.h"
#include "sat/utf8.h"

using corvan::sat::decodificar_base64_estricto;
using corvan::sat::texto_utf8_con_reemplazo;

// The last expected value needs its explicit length because it starts with a zero byte, which
// would otherwise end the string at once.
TEST(Base64, Validos) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xFB\xFF\xBF"}, {"AAECAwQFBgc=", std::string("\0\1\2\3\4\5\6\7", 8)},
    };
    for (const auto& [entrada, esperado] : casos) {
        auto r = decodificar_base64_estricto(entrada);
        ASSERT_TRUE(r) << entrada << ": " << r.error();
        EXPECT_EQ(*r, esperado) << entrada;
    }
}

// Bad symbols are reported before a bad length: "Zm9v " has 5 characters, yet the error is the
// space at position 4. Leftover bits must be zero too: the h of "Zh==" is 33, 100001 in binary,
// and a single byte uses just its top two bits, so the final 1 is refused where the g of "Zg==",
// 32, passes.
TEST(Base64, Invalidos) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"Zm9v\nYmFy", "Base64 inválido: salto de línea en la posición 4"},
        {"Zm9v\r\nYmFy", "Base64 inválido: retorno de carro en la posición 4"},
        {" Zm9v", "Base64 inválido: espacio en la posición 0"},
        {"Zm9v ", "Base64 inválido: espacio en la posición 4"},
        {"Zg", "Base64 inválido: la longitud 2 no es múltiplo de 4 (falta relleno)"},
        {"Zg=", "Base64 inválido: la longitud 3 no es múltiplo de 4 (falta relleno)"},
        {"Zg===", "Base64 inválido: '=' en la posición 2"},
        {"Zg==Zg==", "Base64 inválido: '=' en la posición 2"},
        {"====", "Base64 inválido: '=' en la posición 0"},
        {"Zm9-", "Base64 inválido: '-' en la posición 3"},
        {"Zm9_", "Base64 inválido: '_' en la posición 3"},
        {"Zm9\xC3\xA1", "Base64 inválido: byte 0xC3 en la posición 3"},
        {"Zh==", "Base64 inválido: bits sobrantes en el último símbolo"},
        {"Zm9=", "Base64 inválido: bits sobrantes en el último símbolo"},
    };
    for (const auto& [entrada, error] : casos) {
        auto r = decodificar_base64_estricto(entrada);
        ASSERT_FALSE(r) << entrada;
        EXPECT_EQ(r.error(), error);
    }
}

// A run of bytes that begins a valid character but is cut short becomes one replacement; a byte
// that cannot continue such a run is judged afresh. E0 must be followed by A0 to BF, so E0 80 80
// gives three replacements, while F0 9F 98 gives one.
TEST(Utf8, ReemplazoPorSubparteMaxima) {
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"Solicitud recibida con éxito — ✓ 😀", "Solicitud recibida con éxito — ✓ 😀"},
        {"a\xFF" "b", "a" + R + "b"},
        {"a\xE9t", "a" + R + "t"},                        // Latin-1 é
        {"\xF0\x9F\x98", R},                              // cut 4-byte character: one replacement
        {"\xF0\x9F\x98" "x", R + "x"},
        {"\xE0\x80\x80", R + R + R},                      // overlong
        {"\xED\xA0\x80", R + R + R},                      // surrogate
        {"\xC0\xAF", R + R},
        {"\xF4\x90\x80\x80", R + R + R + R},              // beyond U+10FFFF
        {"\xE2\x82" "A", R + "A"},
        {std::string("\0x", 2), std::string("\0x", 2)},
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(texto_utf8_con_reemplazo(entrada), esperado);
}
