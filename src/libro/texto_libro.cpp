#include "libro/texto_libro.h"

#include "cfdi/caso_unicode.h"
#include "texto/utf8.h"

namespace corvan::libro {

namespace {

constexpr std::string_view REEMPLAZO = "\xEF\xBF\xBD";  // U+FFFD

// XML 1.0's characters; leer_utf8 never gives a surrogate or anything past U+10FFFF.
bool caracter_xml(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

// The character at s[i]: its length (0 for a byte that starts no well-formed sequence) and code
// point. Printable ASCII, nearly every byte of a workbook, skips the decoder.
std::size_t caracter_en(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x80) {
        cp = b;
        return 1;
    }
    return leer_utf8(s, i, cp);
}

}  // namespace

bool texto_para_celda(std::string_view t, std::string& out) {
    out.clear();
    // Every UTF-16 unit takes at least one byte, and a replaced byte gives one unit: only a text of
    // more bytes than the limit can be too long.
    const bool contar = t.size() > MAXIMO_TEXTO_EXCEL;
    std::size_t unidades = 0;
    std::size_t limpio = 0;  // where the run of characters copied as they are begins
    std::size_t i = 0;
    while (i < t.size()) {
        char32_t cp = 0;
        const std::size_t largo = caracter_en(t, i, cp);
        const bool bueno = largo > 0 && caracter_xml(cp);
        if (contar) {
            const std::size_t u = bueno && cp >= 0x10000 ? 2 : 1;
            if (unidades + u > MAXIMO_TEXTO_EXCEL) {
                out.append(t.substr(limpio, i - limpio));
                return true;
            }
            unidades += u;
        }
        if (bueno) {
            i += largo;
            continue;
        }
        out.append(t.substr(limpio, i - limpio));
        out.append(REEMPLAZO);
        i += largo > 0 ? largo : 1;
        limpio = i;
    }
    out.append(t.substr(limpio));
    return false;
}

std::optional<std::string> falla_nombre_hoja(std::string_view nombre) {
    if (nombre.empty()) return "está vacío";
    for (std::size_t i = 0; i < nombre.size();) {
        char32_t cp = 0;
        const std::size_t largo = caracter_en(nombre, i, cp);
        // Tab and line feed are XML, but no sheet tab can show them.
        if (largo > 0 && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) return "contiene un carácter de control";
        if (largo == 0 || !caracter_xml(cp)) return "contiene un carácter que un libro no puede guardar";
        i += largo;
    }
    return std::nullopt;
}

std::string nombre_hoja_plegado(std::string_view nombre) {
    // Upper then lower: the characters with no single-character partner ("ß" → "SS" → "ss") and
    // those with several (the final sigma, the Kelvin sign) meet in one form.
    return minusculas(mayusculas(nombre));
}

}  // namespace corvan::libro
