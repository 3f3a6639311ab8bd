/*
 * Checks UTF-8 encoding, decoding, validation and repair for display against tables of byte
 * sequences. The valid rows are encoded and then decoded back. The malformed rows feed both the
 * rejection test and the display test, so a row added to them is checked in both, with GLib as the
 * reference for the repaired text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "texto/utf8.h"

namespace corvan {
namespace {

using namespace std::string_view_literals;

// The sv suffix on the rows keeps their length: U+0000 is a view of one byte, where a plain C
// string would look empty.
struct CasoValido {
    char32_t cp;
    std::string_view bytes;
};

// The boundaries of each length, where an off-by-one in the lead byte or the minimum shows.
constexpr CasoValido VALIDOS[] = {
    {0x00, "\x00"sv},
    {0x41, "A"sv},
    {0x7F, "\x7F"sv},
    {0x80, "\xC2\x80"sv},
    {0xF1, "\xC3\xB1"sv},
    {0x7FF, "\xDF\xBF"sv},
    {0x800, "\xE0\xA0\x80"sv},
    {0x20AC, "\xE2\x82\xAC"sv},
    {0xD7FF, "\xED\x9F\xBF"sv},
    {0xE000, "\xEE\x80\x80"sv},
    {0xFFFD, "\xEF\xBF\xBD"sv},
    {0xFFFF, "\xEF\xBF\xBF"sv},
    {0x10000, "\xF0\x90\x80\x80"sv},
    {0x1F600, "\xF0\x9F\x98\x80"sv},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"sv},
};

TEST(Utf8, CodificaYDecodificaCadaLargo) {
    for (const auto& c : VALIDOS) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        // The leading x makes the comparison fail if poner_utf8 replaces the string instead of
        // appending to it.
        std::string out = "x";
        poner_utf8(c.cp, out);
        EXPECT_EQ(std::string_view(out).substr(1), c.bytes);

        // Decoded at an offset, with a byte after it that must not be taken.
        std::string texto = "ab";
        texto.append(c.bytes).append("z");
        char32_t cp = 0xDEAD;
        // The result is the number of bytes taken: for U+20AC the text is ab, E2 82 AC, z, and
        // reading at 2 must give 3.
        EXPECT_EQ(leer_utf8(texto, 2, cp), c.bytes.size());
        EXPECT_EQ(cp, c.cp);
        EXPECT_TRUE(es_utf8_valido(texto));
    }
}

struct CasoInvalido {
    const char* que;
    std::string_view bytes;
};

// The last row splits its literal because a hex escape takes every hex digit that follows, so the
// A would become part of it.
constexpr CasoInvalido INVALIDOS[] = {
    {"continuation byte alone", "\x80"sv},
    {"continuation byte 0xBF alone", "\xBF"sv},
    {"overlong 2-byte (C0)", "\xC0\x80"sv},
    {"overlong 2-byte (C1)", "\xC1\xBF"sv},
    {"overlong 3-byte", "\xE0\x9F\xBF"sv},
    {"overlong 4-byte", "\xF0\x8F\xBF\xBF"sv},
    {"first surrogate", "\xED\xA0\x80"sv},
    {"last surrogate", "\xED\xBF\xBF"sv},
    {"above U+10FFFF", "\xF4\x90\x80\x80"sv},
    {"lead byte F5", "\xF5\x80\x80\x80"sv},
    {"lead byte FF", "\xFF"sv},
    {"truncated 2-byte", "\xC3"sv},
    {"truncated 3-byte", "\xE2\x82"sv},
    {"truncated 4-byte", "\xF0\x9F\x98"sv},
    {"non-continuation inside", "\xE2\x28\xAC"sv},
    {"ASCII where a continuation goes", "\xC3" "A"sv},
};

TEST(Utf8, RechazaSecuenciasMalFormadas) {
    for (const auto& c : INVALIDOS) {
        SCOPED_TRACE(c.que);
        char32_t cp;
        // Here a truncated row ends with the view; in the text below, a space follows it instead.
        EXPECT_EQ(leer_utf8(c.bytes, 0, cp), 0u);

        std::string texto = "ok ";
        texto.append(c.bytes).append(" fin");
        std::string desc;
        EXPECT_FALSE(es_utf8_valido(texto, &desc));
        // The prefix "ok " is three bytes long, so the position is where the sequence starts, even
        // when the wrong byte comes later, as in E2 28 AC.
        EXPECT_EQ(desc, "invalid utf-8 sequence at byte 3");
    }
}

TEST(Utf8, TruncadaAlFinalDeUnaVistaMasCorta) {
    // The bytes after the view are there in memory, yet the sequence is cut at the view's end.
    constexpr std::string_view completo = "a\xE2\x82\xAC"sv;
    char32_t cp;
    // The view holds a, E2 and 82; AC sits at index 3, just past its end, and must not be read.
    EXPECT_EQ(leer_utf8(completo.substr(0, 3), 1, cp), 0u);
    EXPECT_FALSE(es_utf8_valido(completo.substr(0, 3)));
    EXPECT_TRUE(es_utf8_valido(completo));
}

TEST(Utf8, VacioYAsciiSonValidos) {
    EXPECT_TRUE(es_utf8_valido(""));
    EXPECT_TRUE(es_utf8_valido("RFC XAXX010101000 | 123.45\n"));
}

TEST(Utf8, ParaMostrarComoGlib) {
    // Every malformed case above, alone and between text, plus names as a folder may hold them.
    std::vector<std::string> casos = {"", "factura.xml", "a\xE2\x82\xAC.xml", "caf\xE9.xml", "\xFF\xFE",
                                      "\xC3\xA9\xE9\xC3\xA9"};
    for (const auto& c : INVALIDOS) {
        casos.emplace_back(c.bytes);
        casos.push_back("x" + std::string(c.bytes) + "y");
    }
    for (const auto& bytes : casos) {
        SCOPED_TRACE(bytes);
        const std::string mostrado = utf8_para_mostrar(bytes);
        EXPECT_TRUE(es_utf8_valido(mostrado));
        // GLib returns a newly allocated string. EXPECT_EQ does not leave the function when it
        // fails, so g_free is still reached.
        gchar* glib = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
        EXPECT_EQ(mostrado, std::string(glib));
        g_free(glib);
    }
}

}  // namespace
}  // namespace corvan
