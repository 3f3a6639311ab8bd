// The encoding of a list's bytes: UTF-8 as it stands, windows-1252 read as such, and UTF-8 with
// stray bytes refused naming the line of the first.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "listas/codificacion.h"
#include "texto/windows_1252.h"

using namespace corvan;
using namespace corvan::listas;

namespace {

TEST(TextoDeLista, UnByteSueltoEnUtf8NombraSuLinea) {
    const std::string enc = "No,RFC,Nombre,Situaci\xC3\xB3n\r\n";
    const std::string nanya = "1,\xC3\x91" "A\xC3\x91" "140114GY4,\"PE\xC3\x91" "A, S.A.\",Definitivo\r\n";
    struct Caso {
        const char* nombre;
        std::string bytes;
        std::optional<std::string> texto;  // nothing: refused
        std::size_t linea;                 // of the first stray byte
        unsigned char byte;
    } casos[] = {
        {"utf-8", enc + nanya, enc + nanya, 0, 0},
        {"ascii", "RFC\nAAA010101AAA\n", "RFC\nAAA010101AAA\n", 0, 0},
        // Every accented letter alone between ASCII bytes, as the SAT writes its lists.
        {"windows-1252", "No,RFC,Nombre,Situaci\xF3n\r\n1,\xD1" "A\xD1" "140114GY4,\"PE\xD1" "A, S.A.\",Definitivo\r\n",
         enc + nanya, 0, 0},
        // Windows-1252 where two letters happen to form a UTF-8 sequence ("Ó”" reads as one
        // character), outnumbered by the letters that form none.
        {"windows-1252 con una secuencia de utf-8", "RFC,Nombre\r\nAAA010101AAA,\x93" "CAMI\xD3\x94 PE\xD1" "A\r\n",
         "RFC,Nombre\r\nAAA010101AAA,\xE2\x80\x9C" "CAMI\xC3\x93\xE2\x80\x9D PE\xC3\x91" "A\r\n", 0, 0},
        {"byte suelto en un nombre", enc + nanya + "2,AUPO940426GM8,AGUILERA \xE9OSCAR,Definitivo\r\n", std::nullopt, 3, 0xE9},
        // Lines counted as an editor counts them: a CR alone ends one, CR LF one.
        {"byte suelto tras retornos de carro", enc + nanya + "\r\r\n2,\xD1" "EX121116KM4,X,Definitivo\r\n", std::nullopt, 5,
         0xD1},
        // A sequence cut short: the lead byte is the stray one.
        {"secuencia cortada en el rfc", enc + nanya + nanya + "2,\xC3" "A\xC3\x91" "140114GY4,X,Definitivo\r\n",
         std::nullopt, 4, 0xC3},
        // The first of several is named.
        {"dos bytes sueltos", enc + nanya + nanya + nanya + "\xA0\n\xFF\n", std::nullopt, 5, 0xA0},
    };
    for (const auto& c : casos) {
        auto r = texto_de_lista(c.bytes);
        if (c.texto) {
            ASSERT_TRUE(r) << c.nombre << ": " << r.error();
            EXPECT_EQ(*r, *c.texto) << c.nombre;
        } else {
            ASSERT_FALSE(r) << c.nombre;
            EXPECT_EQ(r.error(), texto_byte_suelto(c.linea, c.byte)) << c.nombre;
        }
    }
    EXPECT_EQ(texto_byte_suelto(1090, 0xE9),
              "La línea 1090 de la lista tiene un byte (0xE9) que no es UTF-8, aunque el resto del archivo está en UTF-8; "
              "no se importó nada y la lista guardada sigue igual");
}

}  // namespace
