// What a workbook's texts may hold: cell texts made fit for XML and cut to Excel's limit, sheet
// names refused or compared without regard to case.
#include <gtest/gtest.h>

#include <string>

#include "libro/formato_celdas.h"
#include "libro/texto_libro.h"

using namespace corvan::libro;

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

std::string repetido(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.append(s);
    return out;
}

}  // namespace

TEST(TextoParaCelda, SoloCambiaLoQueXmlNoAdmite) {
    struct Caso {
        const char* nombre;
        std::string texto, esperado;
    } casos[] = {
        {"sin cambios", "Ñandú € 😀 <&>\"'", "Ñandú € 😀 <&>\"'"},
        {"tabulador, salto de línea y retorno se quedan", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"NUL", std::string("a\0b", 3), "a" + FFFD + "b"},
        {"controles C0", "\x01\x08\x0B\x0C\x1F", repetido(FFFD, 5)},
        {"DEL y C1 son caracteres de XML", "a\x7F\xC2\x85\xC2\x9F", "a\x7F\xC2\x85\xC2\x9F"},
        {"U+FFFE y U+FFFF", "x\xEF\xBF\xBEy\xEF\xBF\xBFz", "x" + FFFD + "y" + FFFD + "z"},
        {"U+FFFD se queda", FFFD, FFFD},
        {"no caracteres que XML sí admite", "\xEF\xB7\x90\xF0\x9F\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xB7\x90\xF0\x9F\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"byte suelto de continuación", "a\x80z", "a" + FFFD + "z"},
        {"secuencia cortada al final", "a\xC3", "a" + FFFD},
        {"forma sobrelarga", "\xC0\xAF", FFFD + FFFD},
        {"sustituto codificado", "\xED\xA0\x80", repetido(FFFD, 3)},
        {"más allá de U+10FFFF", "\xF4\x90\x80\x80", repetido(FFFD, 4)},
        {"vacío", "", ""},
    };
    std::string out = "lo que hubiera antes";
    for (const auto& c : casos) {
        EXPECT_FALSE(texto_para_celda(c.texto, out)) << c.nombre;
        EXPECT_EQ(out, c.esperado) << c.nombre;
    }
}

TEST(TextoParaCelda, RecortaAlLimiteDeExcelEnUnidadesUtf16) {
    const std::size_t L = MAXIMO_TEXTO_EXCEL;
    struct Caso {
        const char* nombre;
        std::string texto;
        bool recortado;
        std::size_t unidades;  // of the result
        std::string final;     // how the result ends
    } casos[] = {
        {"justo en el límite", std::string(L, 'a'), false, L, "a"},
        {"una de más", std::string(L, 'a') + "b", true, L, "a"},
        {"40,000 caracteres", std::string(40000, 'x'), true, L, "x"},
        // Bytes are no measure: 32,767 two-byte characters are 65,534 bytes and fit.
        {"acentos en el límite", repetido("ñ", L), false, L, "ñ"},
        {"acentos de más", repetido("ñ", L + 1), true, L, "ñ"},
        // A character outside the basic plane takes two units and is never split.
        {"par sustituto que no cabe entero", std::string(L - 1, 'a') + "😀", true, L - 1, "a"},
        {"par sustituto que cabe justo", std::string(L - 2, 'a') + "😀", false, L, "😀"},
        {"solo pares", repetido("😀", L), true, L - 1, "😀"},
        // Replacement comes first: each replaced character is one unit.
        {"reemplazos contados", std::string(L, '\x01') + "z", true, L, FFFD},
        {"reemplazo de bytes sueltos", std::string(L, '\xFF'), false, L, FFFD},
    };
    std::string out;
    for (const auto& c : casos) {
        EXPECT_EQ(texto_para_celda(c.texto, out), c.recortado) << c.nombre;
        EXPECT_EQ(largo_utf16(out), c.unidades) << c.nombre;
        ASSERT_GE(out.size(), c.final.size()) << c.nombre;
        EXPECT_EQ(out.substr(out.size() - c.final.size()), c.final) << c.nombre;
        // What is kept is the start of the text (or of its replaced form).
        if (c.final != FFFD) {
            EXPECT_EQ(c.texto.compare(0, out.size(), out), 0) << c.nombre;
        }
    }
}

TEST(NombreHoja, RechazaVacioControlesYLoQueXmlNoAdmite) {
    struct Caso {
        std::string nombre;
        const char* razon;  // nullptr: accepted
    } casos[] = {
        {"Conceptos", nullptr},
        {"IVA-ISR 2024", nullptr},
        {"Conciliación PPD", nullptr},
        {"😀", nullptr},
        {"", "está vacío"},
        {"a\x01" "b", "contiene un carácter de control"},
        {"a\tb", "contiene un carácter de control"},
        {"a\nb", "contiene un carácter de control"},
        {std::string("a\0b", 3), "contiene un carácter de control"},
        {"a\x7F", "contiene un carácter de control"},
        {"a\xC2\x85", "contiene un carácter de control"},
        {"a\xEF\xBF\xBF", "contiene un carácter que un libro no puede guardar"},
        {"a\xFF", "contiene un carácter que un libro no puede guardar"},
    };
    for (const auto& c : casos) {
        const auto r = falla_nombre_hoja(c.nombre);
        if (!c.razon)
            EXPECT_FALSE(r) << c.nombre;
        else
            EXPECT_EQ(r.value_or("aceptado"), c.razon) << c.nombre;
    }
}

TEST(NombreHoja, SeComparaSinDistinguirMayusculas) {
    struct Caso {
        const char* a;
        const char* b;
        bool iguales;
    } casos[] = {
        {"Hoja", "hoja", true},  {"Año", "AÑO", true},       {"Ñandú", "ñANDÚ", true},
        {"Σίσυφος", "ΣΊΣΥΦΟΣ", true}, {"ſ", "S", true},     {"Straße", "STRASSE", true},
        {"Año", "Ano", false},   {"Hoja 1", "Hoja 2", false}, {"IVA", "IVA ", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(nombre_hoja_plegado(c.a) == nombre_hoja_plegado(c.b), c.iguales) << c.a << " / " << c.b;
}
