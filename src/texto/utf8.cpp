/*
 * Walks whole texts with leer_utf8, one function stopping at the first bad sequence and the other
 * replacing bad bytes and going on.
 */
#include "texto/utf8.h"

namespace corvan {

bool es_utf8_valido(std::string_view s, std::string* descripcion) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = leer_utf8(s, i, cp);
        if (len == 0) {
            if (descripcion) *descripcion = "invalid utf-8 sequence at byte " + std::to_string(i);
            return false;
        }
        i += len;
    }
    return true;
}

std::string utf8_para_mostrar(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t len = leer_utf8(s, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good sequence right after it is still found; a
            // cut-short E2 82 becomes two replacement characters.
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

}  // namespace corvan
