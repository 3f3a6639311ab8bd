// Writing a SAT package's XML files into a folder. Only plain names ending in ".xml" are written;
// each file goes first to a temporary file in the folder and is then renamed over its name, so a
// symbolic link already standing there is replaced, never followed, and no reader ever sees a
// half-written CFDI.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/json.h"

namespace corvan::sat {

// Whether an entry's name is written: at least ".xml" long, ending in lower-case ".xml", and a
// plain file name (no slash, backslash or colon, no NUL).
bool es_nombre_xml_escribible(std::string_view nombre);

// Creates `destino_dir` with its parents, then writes every XML entry of the archive into it.
// Returns the number of entries in the archive, written or not.
Res<std::uint32_t> desempacar_paquete(std::string_view zip, const std::string& destino_dir);

}  // namespace corvan::sat
