/*
 * Maps UTF-8 text to lower or upper case one character at a time, appending to the caller's
 * string. Both public functions run the same loop and differ in the table and the direction they
 * pass. ASCII is shifted by arithmetic, longer sequences are decoded and looked up in the table,
 * and what has no entry is copied as written.
 */
#include "cfdi/caso_unicode.h"

#include <algorithm>
#include <cstdint>

#include "texto/utf8.h"

namespace corvan {

namespace {

struct CasoUnicode {
    char32_t cp;
    char32_t destino[3];
};

#include "cfdi/tablas_caso.inc"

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
        const std::size_t len = leer_utf8(s, i, cp);
        if (len == 0) {  // not a valid sequence: copied unchanged, one byte at a time
            out.push_back(s[i]);
            ++i;
            continue;
        }
        // The binary search needs the table sorted by ascending cp; an entry out of order could be
        // missed.
        const auto* it = std::lower_bound(std::begin(tabla), std::end(tabla), cp,
                                          [](const CasoUnicode& e, char32_t v) { return e.cp < v; });
        if (it != std::end(tabla) && it->cp == cp) {
            // Zero slots are padding: {S, S, 0} appends two letters.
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
