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

// An underscore as the format escapes it, so that no reader takes it for the start of an escape.
constexpr std::string_view GUION_BAJO_ESCAPADO = "_x005F_";

bool hexadecimal(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the underscore at s[i] begins what a reader takes for an escaped character: `_x`, four
// hexadecimal digits and `_`. The library writes a carriage return as `_x000D_`, so one in the
// place of the closing underscore closes the run as well. An X in capitals is taken too: the
// readers differ on it, and escaping an underscore that needed none costs only its length.
bool parece_escape(std::string_view s, std::size_t i) {
    if (s.size() - i < GUION_BAJO_ESCAPADO.size() || (s[i + 1] != 'x' && s[i + 1] != 'X')) return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (!hexadecimal(s[i + k])) return false;
    return s[i + 6] == '_' || s[i + 6] == '\r';
}

bool preparar(std::string_view t, std::string& out, bool escapar) {
    out.clear();
    // Two measures of what is kept: the UTF-16 units read back, which Excel limits, and the
    // characters handed to the library, which it limits the same (an escape is seven of them).
    std::size_t unidades = 0;
    std::size_t escritos = 0;
    std::size_t limpio = 0;  // where the run of characters copied as they are begins
    std::size_t i = 0;
    while (i < t.size()) {
        char32_t cp = 0;
        const std::size_t largo = caracter_en(t, i, cp);
        const bool bueno = largo > 0 && caracter_xml(cp);
        const bool escape = escapar && bueno && cp == '_' && parece_escape(t, i);
        const std::size_t u = bueno && cp >= 0x10000 ? 2 : 1;
        const std::size_t e = escape ? GUION_BAJO_ESCAPADO.size() : 1;
        if (unidades + u > MAXIMO_TEXTO_EXCEL || escritos + e > MAXIMO_TEXTO_EXCEL) {
            out.append(t.substr(limpio, i - limpio));
            return true;
        }
        unidades += u;
        escritos += e;
        if (bueno && !escape) {
            i += largo;
            continue;
        }
        out.append(t.substr(limpio, i - limpio));
        out.append(escape ? GUION_BAJO_ESCAPADO : REEMPLAZO);
        i += largo > 0 ? largo : 1;
        limpio = i;
    }
    out.append(t.substr(limpio));
    return false;
}

}  // namespace

bool texto_para_celda(std::string_view t, std::string& out) { return preparar(t, out, true); }

bool texto_legible(std::string_view t, std::string& out) { return preparar(t, out, false); }

std::string_view suficiente_para_celda(std::string_view t) {
    // Only a text of more bytes than that many characters can hold more of them.
    if (t.size() <= CARACTERES_SUFICIENTES) return t;
    std::size_t caracteres = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80 && ++caracteres > CARACTERES_SUFICIENTES)
            return t.substr(0, i);
    return t;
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
