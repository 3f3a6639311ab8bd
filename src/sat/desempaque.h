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

// The most one package may write in all, far above any SAT package: a small answer holding
// many entries of the largest size allowed would otherwise write until the disk is full.
inline constexpr std::uint64_t LIMITE_TOTAL_PAQUETE = std::uint64_t{8} << 30;

// Creates `destino_dir` with its parents, then writes every XML entry of the archive into it.
// Returns the number of entries in the archive, written or not. An entry that would take the
// bytes written past `limite_total` stops the unpacking; the files written before it stay.
Res<std::uint32_t> desempacar_paquete(std::string_view zip, const std::string& destino_dir,
                                      std::uint64_t limite_total = LIMITE_TOTAL_PAQUETE);

}  // namespace corvan::sat
