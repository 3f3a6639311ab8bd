// Writing a SAT package's XML files into a folder. Only plain names ending in ".xml" are written;
// each file goes first to a temporary file in the folder and is then renamed over its name, so a
// symbolic link already standing there is replaced, never followed, and no reader ever sees a
// half-written CFDI. The temporaries are those of the workbooks (archivo_temporal.h): what a
// killed download left in the folder is removed by the next one, never what a live one writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace corvan::sat {

// Whether an entry's name is written: at least ".xml" long, ending in lower-case ".xml", and a
// plain file name (no slash, backslash or colon, no NUL).
bool es_nombre_xml_escribible(std::string_view nombre);

// The most one package may write in all, far above any SAT package: a small answer holding
// many entries of the largest size allowed would otherwise write until the disk is full.
inline constexpr std::uint64_t LIMITE_TOTAL_PAQUETE = std::uint64_t{8} << 30;

// How far an entry may expand past its compressed size. XML compresses about ten to one, and
// deflate cannot pass about 1,030 to one even on a file of one repeated byte: what expands
// further is a bomb, not an invoice.
inline constexpr std::uint64_t RAZON_MAXIMA_COMPRESION = 1000;

struct Desempaque {
    std::uint32_t entradas = 0;          // in the archive, written or not
    std::vector<std::string> omitidos;   // "\"name\": reason" of XML entries that could not be written
};

// Creates `destino_dir` with its parents, then writes every XML entry of the archive into it,
// each streamed to disk. Entries not written by their name are never opened or read, so their
// method, encryption or damage is no failure; an XML entry that cannot be read stops the
// unpacking. An entry whose name the file system cannot hold is skipped with its
// reason and the rest goes on. An entry declared past the CFDI reader's size limit, or expanding
// past RAZON_MAXIMA_COMPRESION times its compressed size, and one that would take the bytes
// written past `limite_total`, stops the unpacking; the files written before it stay.
Res<Desempaque> desempacar_paquete(std::string_view zip, const std::string& destino_dir,
                                   std::uint64_t limite_total = LIMITE_TOTAL_PAQUETE);

}  // namespace corvan::sat
