/*
 * Reads the page's dialog options from JSON and turns them into what a file chooser takes: glob
 * patterns for extensions, and a starting folder and name. Each deserialize fills a local object
 * and returns it only when the reader reports no error, so callers never receive a half-read
 * record.
 */
#include "shell/dialogo.h"

#include <filesystem>

namespace corvan::shell {

Res<FiltroDialogo> FiltroDialogo::deserialize(const json& v) {
    FiltroDialogo f;
    const CampoLector campos[] = {campo_lector("name", f.name), campo_lector("extensions", f.extensions)};
    if (auto e = leer_registro(v, "DialogFilter", campos)) return fallo(*e);
    return f;
}

Res<ListaFiltros> ListaFiltros::deserialize(const json& v) {
    ListaFiltros l;
    if (auto e = leer_valor(v, l.filtros)) return fallo(*e);
    return l;
}

Res<OpcionesDialogo> OpcionesDialogo::deserialize(const json& v) {
    OpcionesDialogo o;
    const CampoLector campos[] = {campo_lector("title", o.title), campo_lector("filters", o.filters),
                                  campo_lector("directory", o.directory), campo_lector("multiple", o.multiple),
                                  campo_lector("defaultPath", o.defaultPath)};
    if (auto e = leer_registro(v, "DialogOptions", campos)) return fallo(*e);
    return o;
}

// Leading dots are dropped, so .xml and xml both give *.[xX][mM][lL]; only ASCII letters get both
// cases, so 7z gives *.7[zZ].
std::string patron_extension(std::string_view extension) {
    while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    std::string p = "*.";
    for (char c : extension) {
        const bool minuscula = c >= 'a' && c <= 'z', mayuscula = c >= 'A' && c <= 'Z';
        if (minuscula || mayuscula) {
            const char lo = minuscula ? c : static_cast<char>(c - 'A' + 'a');
            const char up = static_cast<char>(lo - 'a' + 'A');
            p += '[';
            p += lo;
            p += up;
            p += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Inside brackets a glob character stands for itself: * becomes [*] and matches only a
            // star.
            p += '[';
            p += c;
            p += ']';
        } else {
            p += c;
        }
    }
    return p;
}

InicioDialogo inicio_dialogo(const std::optional<std::string>& ruta, bool es_carpeta) {
    InicioDialogo i;
    if (!ruta || ruta->empty()) return i;
    // With an error_code, a path that cannot be examined counts as no folder instead of throwing.
    std::error_code ec;
    if (es_carpeta || std::filesystem::is_directory(*ruta, ec)) {
        i.carpeta = *ruta;
        return i;
    }
    const std::filesystem::path p(*ruta);
    if (p.has_parent_path() && p.is_absolute()) {
        i.carpeta = p.parent_path().string();
        if (p.has_filename()) i.nombre = p.filename().string();
    } else {
        // A relative path keeps only its last part: datos/a.xlsx proposes a.xlsx and sets no
        // folder.
        i.nombre = p.filename().string();
    }
    return i;
}

}  // namespace corvan::shell
