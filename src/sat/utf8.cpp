/*
 * Turns arbitrary bytes into valid UTF-8 in one left-to-right pass, which the rvalue overload
 * skips when the input is already valid.
 */
#include "sat/utf8.h"

#include "texto/utf8.h"

namespace corvan::sat {

std::string texto_utf8_con_reemplazo(std::string_view s) {
    static constexpr char REEMPLAZO[] = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t largo = 0;
        // Narrowed after four lead bytes: E0 and F0 to refuse overlong forms, ED to refuse
        // surrogates, F4 to stay within U+10FFFF.
        unsigned char bajo = 0x80, alto = 0xBF;  // the valid range of the second byte
        if (c >= 0xC2 && c <= 0xDF) largo = 2;
        else if (c == 0xE0) { largo = 3; bajo = 0xA0; }
        else if (c >= 0xE1 && c <= 0xEC) largo = 3;
        else if (c == 0xED) { largo = 3; alto = 0x9F; }
        else if (c >= 0xEE && c <= 0xEF) largo = 3;
        else if (c == 0xF0) { largo = 4; bajo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) largo = 4;
        else if (c == 0xF4) { largo = 4; alto = 0x8F; }
        // Continuation bytes, C0, C1 and F5 upwards cannot start a character.
        if (largo == 0) {
            out += REEMPLAZO;
            ++i;
            continue;
        }
        // The longest prefix that could still start a valid character is replaced as one.
        std::size_t k = 1;
        // For E2 82 41 the loop breaks at k = 2: E2 82 becomes one U+FFFD, and 41 is read next as
        // a plain "A".
        for (; k < largo && i + k < n; ++k) {
            const unsigned char b = p[i + k];
            const unsigned char lo = k == 1 ? bajo : 0x80, hi = k == 1 ? alto : 0xBF;
            if (b < lo || b > hi) break;
        }
        if (k == largo) out.append(s.substr(i, largo));
        else out += REEMPLAZO;
        // k is at least 1, so the scan always advances.
        i += k;
    }
    return out;
}

std::string texto_utf8_con_reemplazo(std::string&& bytes) {
    if (es_utf8_valido(bytes)) return std::move(bytes);
    return texto_utf8_con_reemplazo(std::string_view(bytes));
}

}  // namespace corvan::sat
