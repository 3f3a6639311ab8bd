// What a workbook's texts may hold: cell texts made fit for XML, escaped where a reader would
// take them for an escape and cut to Excel's limit, sheet names refused or compared without
// regard to case.
#include <gtest/gtest.h>

#include <cctype>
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

bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A cell's text as a reader gets it back: the library writes a carriage return as `_x000D_`, and
// every `_xHHHH_` (here in either case of the x, the stricter reading) is the character HHHH. The
// escapes these tests meet are of ASCII characters, so one byte stands for HHHH.
std::string leido(std::string_view escrito) {
    std::string xml;
    for (char c : escrito) {
        if (c == '\r') xml += "_x000D_";
        else xml += c;
    }
    std::string out;
    for (std::size_t i = 0; i < xml.size();) {
        if (xml.size() - i >= 7 && xml[i] == '_' && (xml[i + 1] == 'x' || xml[i + 1] == 'X') && hex(xml[i + 2]) &&
            hex(xml[i + 3]) && hex(xml[i + 4]) && hex(xml[i + 5]) && xml[i + 6] == '_') {
            const unsigned long cp = std::stoul(xml.substr(i + 2, 4), nullptr, 16);
            EXPECT_LT(cp, 0x80u) << escrito;
            out += static_cast<char>(cp);
            i += 7;
        } else {
            out += xml[i++];
        }
    }
    return out;
}

// Characters as the library counts them: the bytes that begin one.
std::size_t caracteres(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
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

TEST(TextoParaCelda, EscapaLoQueUnLectorTomariaPorEscape) {
    struct Caso {
        const char* texto;
        const char* escrito;  // nullptr: as given
    } casos[] = {
        {"_x000D_", "_x005F_x000D_"},
        {"_x0041_", "_x005F_x0041_"},
        {"_x004a_ y _x004A_", "_x005F_x004a_ y _x005F_x004A_"},
        {"_X0041_", "_x005F_X0041_"},
        {"a_x005F_b", "a_x005F_x005F_b"},
        {"_x005F_", "_x005F_x005F_"},
        // The closing underscore of one run may open the next: each opening one is escaped.
        {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
        {"__x0041__", "__x005F_x0041__"},
        {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
        // The library writes the carriage return as `_x000D_`, which would close the run.
        {"_x0041\r", "_x005F_x0041\r"},
        {"_x0041\rz", "_x005F_x0041\rz"},
        {"\r_x0041_\r", "\r_x005F_x0041_\r"},
        {"Ñ_xBEEF_😀", "Ñ_x005F_xBEEF_😀"},
        // Anything short of a whole run stays as it is.
        {"_x004G_", nullptr},
        {"_x041_", nullptr},
        {"_x00041_", nullptr},
        {"_x0041", nullptr},
        {"x0041_", nullptr},
        {"_y0041_", nullptr},
        {"_x0041-", nullptr},
        {"_x0041\n", nullptr},
        {"_x 0041_", nullptr},
        {"_", nullptr},
        {"_x", nullptr},
        {"__", nullptr},
        // A replaced character closes nothing.
        {"_x0041\x01", "_x0041\xEF\xBF\xBD"},
    };
    std::string out, legible;
    for (const auto& c : casos) {
        const std::string escrito = c.escrito ? c.escrito : c.texto;
        EXPECT_FALSE(texto_para_celda(c.texto, out)) << c.texto;
        EXPECT_EQ(out, escrito) << c.texto;
        // What is read back is what was given (the replaced character aside).
        if (std::string_view(c.texto).find('\x01') == std::string_view::npos) {
            EXPECT_EQ(leido(out), c.texto) << c.texto;
        }
        // A message shows the text without escapes.
        EXPECT_FALSE(texto_legible(c.texto, legible)) << c.texto;
        std::string esperado_legible = c.texto;
        if (auto p = esperado_legible.find('\x01'); p != std::string::npos) esperado_legible.replace(p, 1, FFFD);
        EXPECT_EQ(legible, esperado_legible) << c.texto;
    }
}

TEST(TextoParaCelda, ElRecorteCuentaLoLeidoYNoPartiEscapes) {
    const std::size_t L = MAXIMO_TEXTO_EXCEL;
    const std::string E = "_x0041_";
    struct Caso {
        const char* nombre;
        std::string texto;
        bool recortado;
        std::size_t leidos;  // UTF-16 units read back, all ASCII here
    } casos[] = {
        // The escape is six characters more as written, none more as read back.
        {"escape al inicio, el resto justo", E + std::string(L - 13, 'a'), false, L - 6},
        {"escape al inicio, una de más", E + std::string(L - 12, 'a'), true, L - 6},
        {"escape en medio, el resto justo", std::string(L - 19, 'a') + E + std::string(6, 'b'), false, L - 6},
        // 32,767 units read back, 32,773 characters written: the escaped underscore still fits.
        {"escape que cabe leído pero no escrito", std::string(L - 7, 'a') + E, true, L - 6},
        // Each run costs 13 characters as written: 2,520 of them are 32,760, and the escaped
        // underscore of the next fits exactly, its x does not.
        {"solo escapes", repetido(E, 5000), true, 2520 * 7 + 1},
        // Without runs nothing changes: the limit is in units read back.
        {"retornos escritos como escapes por la biblioteca", std::string(L, '\r'), false, L},
        {"escapes cortados por el límite de Excel", std::string(L - 3, 'a') + E, true, L - 3},
    };
    std::string out;
    for (const auto& c : casos) {
        EXPECT_EQ(texto_para_celda(c.texto, out), c.recortado) << c.nombre;
        EXPECT_LE(caracteres(out), L) << c.nombre;
        const std::string l = leido(out);
        EXPECT_EQ(l.size(), c.leidos) << c.nombre;
        EXPECT_EQ(c.texto.compare(0, l.size(), l), 0) << c.nombre;
        // Never half an escape: every underscore that opens one is followed by its whole form.
        for (std::size_t p = out.find("_x005F"); p != std::string::npos; p = out.find("_x005F", p + 1))
            EXPECT_EQ(out.substr(p, 7), "_x005F_") << c.nombre;
    }
}

TEST(TextoParaCelda, BastanLosPrimerosCaracteres) {
    const std::size_t L = MAXIMO_TEXTO_EXCEL;
    const std::size_t K = CARACTERES_SUFICIENTES;
    const std::string E = "_x0041_";
    struct Caso {
        const char* nombre;
        std::string texto;
    } casos[] = {
        {"corto", "corto"},
        {"justo los suficientes", std::string(K, 'a')},
        {"uno más", std::string(K + 1, 'a')},
        {"megabyte", std::string(1 << 20, 'm')},
        {"acentos", repetido("ñ", K + 100)},
        {"pares sustitutos", repetido("😀", K)},
        {"bytes sueltos", std::string(K + 10, '\xFF')},
        {"controles", std::string(K + 10, '\x01')},
        // Runs around the last characters kept: the cut must see what follows them.
        {"escape tras el límite", std::string(L - 1, 'a') + E + std::string(100, 'z')},
        {"escape que termina pasado el límite", std::string(L - 3, 'a') + E + std::string(100, 'z')},
        {"escapes hasta el final de lo suficiente", std::string(L - 6, 'a') + repetido(E, 10)},
        {"retorno que cierra un escape", std::string(L - 1, 'a') + "_x0041\r" + std::string(100, 'z')},
        {"escapes de sobra", repetido(E, 9000)},
    };
    std::string entero, recortado;
    for (const auto& c : casos) {
        const std::string_view parte = suficiente_para_celda(c.texto);
        EXPECT_LE(caracteres(parte), K) << c.nombre;
        EXPECT_EQ(c.texto.compare(0, parte.size(), parte), 0) << c.nombre;
        EXPECT_EQ(texto_para_celda(c.texto, entero), texto_para_celda(parte, recortado)) << c.nombre;
        EXPECT_EQ(entero, recortado) << c.nombre;
    }
    // Characters are counted, not bytes: 32,775 accents pass whole.
    EXPECT_EQ(suficiente_para_celda(repetido("ñ", K)).size(), 2 * K);
    EXPECT_EQ(suficiente_para_celda(repetido("ñ", K + 1)).size(), 2 * K);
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
