#include "cfdi/caso_unicode.h"

#include <algorithm>
#include <cstdint>

namespace corvan {

namespace {

struct CasoUnicode {
    char32_t cp;
    char32_t destino[3];
};

#include "cfdi/tablas_caso.inc"

void poner_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes are not a valid
// sequence (they are then copied unchanged, one byte at a time).
std::size_t decodificar(std::string_view s, std::size_t i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; min = 0x80; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; min = 0x800; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

template <std::size_t N>
void mapear(std::string_view s, std::string& out, const CasoUnicode (&tabla)[N], bool a_minus) {
    out.reserve(out.size() + s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            char b = static_cast<char>(c);
            if (a_minus && c >= 'A' && c <= 'Z') b = static_cast<char>(c + 32);
            if (!a_minus && c >= 'a' && c <= 'z') b = static_cast<char>(c - 32);
            out.push_back(b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodificar(s, i, cp);
        if (len == 0) {
            out.push_back(s[i]);
            ++i;
            continue;
        }
        const auto* it = std::lower_bound(std::begin(tabla), std::end(tabla), cp,
                                          [](const CasoUnicode& e, char32_t v) { return e.cp < v; });
        if (it != std::end(tabla) && it->cp == cp) {
            for (char32_t d : it->destino)
                if (d) poner_utf8(d, out);
        } else {
            out.append(s.data() + i, len);
        }
        i += len;
    }
}

}  // namespace

void a_minusculas(std::string_view texto, std::string& out) { mapear(texto, out, MINUSCULAS, true); }
void a_mayusculas(std::string_view texto, std::string& out) { mapear(texto, out, MAYUSCULAS, false); }

}  // namespace corvan
