// The one rule for paths a caller hands over: a NUL inside one would make the system read or
// write a shorter path than the one given, so such a path is refused before anything is touched.
#pragma once

#include <string_view>

namespace corvan {

inline constexpr const char* TEXTO_RUTA_CON_NULO = "Ruta no válida: contiene un carácter nulo";

inline bool ruta_con_nulo(std::string_view ruta) { return ruta.find('\0') != std::string_view::npos; }

}  // namespace corvan
