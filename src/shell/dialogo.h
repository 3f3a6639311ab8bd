// The dialog plug-in's options as the page sends them, and the Linux forms of what a native
// dialog needs from them. The dialogs themselves are shown by dialogo_gtk.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace corvan::shell {

struct FiltroDialogo {
    std::string name;
    std::vector<std::string> extensions;
    static Res<FiltroDialogo> deserialize(const json& v);
};

// The list as one record, so an absent list reads as an empty optional.
struct ListaFiltros {
    std::vector<FiltroDialogo> filtros;
    static Res<ListaFiltros> deserialize(const json& v);
};

struct OpcionesDialogo {
    std::optional<std::string> title;
    std::optional<ListaFiltros> filters;
    std::optional<bool> directory;
    std::optional<bool> multiple;
    std::optional<std::string> defaultPath;
    static Res<OpcionesDialogo> deserialize(const json& v);
};

// "xlsx" → "*.[xX][lL][sS][xX]": file names on Linux keep their case, and a file from another
// system often comes as "CERTIFICADO.CER".
std::string patron_extension(std::string_view extension);

// Where a dialog starts and the name it proposes, from `defaultPath`: a path with a folder part
// gives both, a folder only the folder, and a bare name only the name.
struct InicioDialogo {
    std::optional<std::string> carpeta;
    std::optional<std::string> nombre;
};
InicioDialogo inicio_dialogo(const std::optional<std::string>& ruta, bool es_carpeta);

}  // namespace corvan::shell
