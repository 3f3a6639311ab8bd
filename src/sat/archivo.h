// Whole-file reads for the e.firma files, with the error text the page has always shown for a
// file that cannot be read: the system's message followed by the OS error number.
#pragma once

#include <string>

#include "model/json.h"
#include "sat/secreto.h"

namespace corvan::sat {

// "No such file or directory (os error 2)": English whatever the process locale.
std::string texto_error_os(int numero);

// e.firma files are a few KB. A path that names something endless (/dev/zero, a pipe) or huge
// is refused with the system's "File too large" instead of filling memory.
inline constexpr std::size_t MAXIMO_ARCHIVO = 64u << 20;

// The file's bytes in a buffer that is wiped when released (a .key file is a secret).
Res<BytesSecretos> leer_archivo(const std::string& ruta);

}  // namespace corvan::sat
