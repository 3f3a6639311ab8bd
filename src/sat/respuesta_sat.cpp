#include "sat/respuesta_sat.h"

#include <cstdint>

namespace corvan::sat {

namespace {

bool es_espacio_xml(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool es_espacio_unicode(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// The character that starts at i (its code point and length), or nothing for a broken one.
bool leer_caracter(std::string_view s, std::size_t i, std::uint32_t& cp, std::size_t& largo) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { cp = c; largo = 1; return true; }
    largo = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (largo == 0 || i + largo > s.size()) return false;
    cp = c & (0xFF >> (largo + 1));
    for (std::size_t k = 1; k < largo; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return true;
}

}  // namespace

std::optional<std::string> buscar_atributo(std::string_view r, std::string_view nombre) {
    const std::string patron = std::string(nombre) + "=\"";
    for (std::size_t pos = r.find(patron); pos != std::string_view::npos; pos = r.find(patron, pos + 1)) {
        // `CodigoEstadoSolicitud="5000"` must not answer for `EstadoSolicitud`.
        if (pos == 0 || !es_espacio_xml(r[pos - 1])) continue;
        const std::size_t inicio = pos + patron.size();
        const std::size_t fin = r.find('"', inicio);
        if (fin == std::string_view::npos) return std::nullopt;
        return std::string(r.substr(inicio, fin - inicio));
    }
    return std::nullopt;
}

std::optional<std::string_view> buscar_elemento(std::string_view r, std::string_view nombre) {
    const std::string abre = "<" + std::string(nombre) + ">";
    const std::string cierra = "</" + std::string(nombre) + ">";
    const std::size_t a = r.find(abre);
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t inicio = a + abre.size();
    const std::size_t c = r.find(cierra, inicio);
    if (c == std::string_view::npos) return std::nullopt;
    return r.substr(inicio, c - inicio);
}

std::optional<std::string> texto_entre_etiquetas(std::string_view r, std::string_view nombre) {
    auto v = buscar_elemento(r, nombre);
    if (!v) return std::nullopt;
    return std::string(quitar_espacios_unicode(*v));
}

std::string_view recortar_respuesta(std::string_view t, std::size_t limite) {
    if (t.size() <= limite) return t;
    std::size_t corte = limite;
    while (corte > 0 && (static_cast<unsigned char>(t[corte]) & 0xC0) == 0x80) --corte;
    return t.substr(0, corte);
}

std::string_view quitar_espacios_unicode(std::string_view s) {
    std::size_t inicio = 0;
    while (inicio < s.size()) {
        std::uint32_t cp;
        std::size_t largo;
        if (!leer_caracter(s, inicio, cp, largo) || !es_espacio_unicode(cp)) break;
        inicio += largo;
    }
    std::size_t fin = s.size();
    while (fin > inicio) {
        // Step back to the start of the last character.
        std::size_t k = fin - 1;
        while (k > inicio && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        std::uint32_t cp;
        std::size_t largo;
        if (!leer_caracter(s, k, cp, largo) || k + largo != fin || !es_espacio_unicode(cp)) break;
        fin = k;
    }
    return s.substr(inicio, fin - inicio);
}

}  // namespace corvan::sat
