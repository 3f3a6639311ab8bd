/*
 * Searches SAT answers as plain text rather than parsed XML, so entities stay encoded in what
 * comes back. Each lookup scans from the start of the text and keeps no state. An empty optional
 * means not found, which differs from a value that is present but empty.
 */
#include "sat/respuesta_sat.h"

#include <cstdint>

#include "sat/fiel.h"

namespace corvan::sat {

namespace {

bool es_espacio_xml(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
    // A char, not "<": GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
    const std::string abre = '<' + std::string(nombre) + '>';
    const std::string cierra = "</" + std::string(nombre) + ">";
    const std::size_t a = r.find(abre);
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t inicio = a + abre.size();
    // Starting after the opening tag ignores any earlier closing tag, so the length below cannot
    // wrap around.
    const std::size_t c = r.find(cierra, inicio);
    if (c == std::string_view::npos) return std::nullopt;
    // This is a view into the caller's text, which must outlive it.
    return r.substr(inicio, c - inicio);
}

std::optional<std::string> texto_entre_etiquetas(std::string_view r, std::string_view nombre) {
    auto v = buscar_elemento(r, nombre);
    if (!v) return std::nullopt;
    return std::string(recortar_espacios(*v));
}

std::string_view recortar_respuesta(std::string_view t, std::size_t limite) {
    if (t.size() <= limite) return t;
    // The byte at the cut is the first one dropped; while it is a UTF-8 continuation byte, the cut
    // would split a character. For "aé" (3 bytes) and a limit of 2, the cut moves back to 1 and
    // leaves "a".
    std::size_t corte = limite;
    while (corte > 0 && (static_cast<unsigned char>(t[corte]) & 0xC0) == 0x80) --corte;
    return t.substr(0, corte);
}

}  // namespace corvan::sat
