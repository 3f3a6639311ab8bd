// UTF-8 encoding and strict decoding shared by every place that turns bytes into code points or
// back. The inline pieces sit in loops over whole documents, so they stay in the header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvan {

// Appends c as UTF-8. Callers pass code points they already know to be in range (a lenient
// reader may pass a surrogate or a value up to 0x1FFFFF: those get the same bit layout).
inline void poner_utf8(char32_t c, std::string& out) {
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

// The sequence that starts at s[i] (i < s.size()): its length with its code point in cp, or 0
// when the bytes are not well-formed UTF-8 — a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a value above U+10FFFF. cp is unspecified when 0 is returned.
inline std::size_t leer_utf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; min = 0x80; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; min = 0x800; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    if (len > s.size() - i) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Whether s is well-formed UTF-8 throughout (used for stored text and for files read as text).
// On failure, descripcion (when given) names the byte where the first bad sequence starts.
bool es_utf8_valido(std::string_view s, std::string* descripcion = nullptr);

// Bytes of unknown encoding, such as a file name, made fit to show: each byte where no
// well-formed sequence starts becomes U+FFFD, as GLib's g_utf8_make_valid does, so a message
// that carries them stays valid text.
std::string utf8_para_mostrar(std::string_view bytes);

}  // namespace corvan
