// What the SAT's download services answer, read into results or error texts: the download
// request, its verification and the package download.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "model/resultados.h"

namespace corvan::sat {

Res<SolicitudResult> leer_respuesta_solicitud(std::string_view respuesta);

// Writes the "[verificacion]" diagnostic line of a 5000 or 5004 answer. A 5000 answer whose
// EstadoSolicitud is not one of 1 to 6, or whose NumeroCFDIs is not a count within 32 bits, is an
// error; either attribute may be missing (no state yet, no count).
Res<VerificacionResult> leer_respuesta_verificacion(std::string_view respuesta, std::string_view id_solicitud);

// The package's ZIP bytes, decoded from the answer's Paquete element.
Res<std::string> leer_respuesta_paquete(std::string respuesta);

// "+12" → 12; anything but an optional plus and ASCII digits within 32 bits → nothing.
std::optional<std::uint32_t> leer_numero_cfdis(std::string_view texto);

}  // namespace corvan::sat
