// The reading of a folder of CFDI files: which files, read on several threads, handed on one at a
// time in listing order with only a bounded amount read ahead.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "cfdi/leer_cfdi_archivo.h"
#include "model/json.h"

namespace corvan {

// The paths of the folder's *.xml entries (not its sub-folders), in listing order; fails with
// "Directorio no encontrado: {dir}", or the system's text when the folder cannot be listed.
Res<std::vector<std::string>> listar_xml(const std::string& dir);

using CfdiLeido = std::expected<Cfdi, FalloCfdiArchivo>;

// At most this many documents, and about this many bytes of files beyond the one awaited, are read
// ahead of the one `tomar` is waiting for: a folder of huge documents must not sit in memory all
// at once just because the threads got ahead.
inline constexpr std::size_t DOCUMENTOS_ADELANTE = 32;
inline constexpr std::uint64_t BYTES_ADELANTE = std::uint64_t{64} << 20;

using LectorCfdi = std::function<CfdiLeido(const std::string&)>;

// Reads every file of `archivos` with `leer` and calls tomar(i, outcome) for i = 0, 1, … in order,
// on the calling thread. When `tomar` returns false nothing more is read or handed on.
void leer_en_orden(const std::vector<std::string>& archivos, const std::function<bool(std::size_t, CfdiLeido&&)>& tomar,
                   const LectorCfdi& leer = leer_cfdi_archivo);

// The text that names a skipped file, "path: reason" (the path shown as UTF-8), also written as a
// "[parsear_directorio] …" line to standard error.
std::string omision(const std::string& ruta, const std::string& razon);

}  // namespace corvan
