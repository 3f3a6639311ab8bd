// Fetching one SAT black list from the open-data site and turning the answer into list text.
#pragma once

#include <string>

#include "model/json.h"

namespace corvan::listas {

inline constexpr const char* AGENTE_LISTAS = "Mozilla/5.0 Corvan/1.0";

// GET of `url` (120 s overall) and the list text of the answer, or the error text of the call.
Res<std::string> descargar_texto_lista(const std::string& url);

// The list text of a 2xx answer's body: refuses a web page, opens a ZIP archive and takes its
// first .csv or .txt entry, reads anything else as text (UTF-8, or windows-1252 when it is not).
Res<std::string> texto_de_respuesta(std::string cuerpo);

}  // namespace corvan::listas
