/*
 * Decodes windows-1252 to UTF-8 and decides between the two encodings. The choice in
 * texto_utf8_o_windows_1252 is all or nothing: a single bad byte makes the whole text read as
 * windows-1252. byte_suelto_en_utf8 is the separate check that tells such nearly valid UTF-8
 * apart.
 */
#include "texto/windows_1252.h"

#include <array>
#include <cstdint>

#include "texto/utf8.h"

namespace corvan {

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the upper half is Latin-1.
constexpr std::array<std::uint16_t, 32> ALTOS = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string decodificar_windows_1252(std::string_view bytes) {
    std::string out;
    // A first guess at the size, not a limit: each upper-half byte grows to two or three.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) out.push_back(ch);
        else if (b < 0xA0) poner_utf8(ALTOS[b - 0x80], out);
        else poner_utf8(b, out);
    }
    return out;
}

std::optional<std::size_t> byte_suelto_en_utf8(std::string_view bytes) {
    std::optional<std::size_t> primero;
    std::size_t sueltos = 0, secuencias = 0;
    char32_t cp;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
        } else if (const std::size_t n = leer_utf8(bytes, i, cp); n > 0) {
            ++secuencias;
            i += n;
        } else {
            if (!primero) primero = i;
            ++sueltos;
            ++i;
        }
    }
    // Sequences must outnumber stray bytes: three against one reports the offset, one against one
    // reports nothing. Valid UTF-8 leaves primero unset.
    if (!primero || secuencias <= sueltos) return std::nullopt;
    return primero;
}

std::string texto_utf8_o_windows_1252(std::string bytes) {
    if (es_utf8_valido(bytes)) return bytes;
    return decodificar_windows_1252(bytes);
}

}  // namespace corvan
