// Base64 decoding as strict as a SAT package needs: standard alphabet, "=" padding required and
// exact, nothing else inside (no line breaks, no spaces), and no stray bits in the last symbol.
#pragma once

#include <string>
#include <string_view>

#include "model/json.h"

namespace corvan::sat {

Res<std::string> decodificar_base64_estricto(std::string_view texto);

// The same over `largo` bytes of `s` from `inicio`; the bytes replace the whole of `s`, so a
// large text is never held twice.
Res<void> decodificar_base64_en_sitio(std::string& s, std::size_t inicio, std::size_t largo);

}  // namespace corvan::sat
