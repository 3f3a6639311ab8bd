// Reading files whose path a caller gave: opened so that nothing can block (a FIFO or a device
// named where a file should be), read whole up to a limit, with the error text the page has
// always shown for a file that cannot be read: the system's message and the OS error number.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "descriptor.h"
#include "model/json.h"
#include "sat/secreto.h"

namespace corvan::sat {

// "No such file or directory (os error 2)": English whatever the process locale.
std::string texto_error_os(int numero);

// The reason given for a FIFO, device or socket where a file was expected.
inline constexpr const char* TEXTO_NO_ES_ARCHIVO = "not a regular file";

// Opens `ruta` for reading without blocking in open(): only a regular file or a folder (whose
// read then fails with the system's own text) is kept. The error is the errno of the failure,
// or 0 for anything else that stands there (FIFO, device, socket).
std::expected<Descriptor, int> abrir_para_leer(const std::string& ruta);

// The text for an error of abrir_para_leer or of a read: TEXTO_NO_ES_ARCHIVO for 0, else
// texto_error_os.
std::string texto_error_lectura(int numero);

// e.firma files are a few KB. Something larger is refused with the system's "File too large"
// instead of filling memory.
inline constexpr std::size_t MAXIMO_ARCHIVO = 64u << 20;

// The file's bytes in a buffer that is wiped when released (a .key file is a secret).
Res<BytesSecretos> leer_archivo(const std::string& ruta);

// The file's bytes as they are, when they are no secret; a file over `limite` bytes fails with
// `texto_limite`.
Res<std::string> leer_archivo_texto(const std::string& ruta, std::uint64_t limite, const std::string& texto_limite);

}  // namespace corvan::sat
