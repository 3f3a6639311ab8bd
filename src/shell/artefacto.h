// What a downloaded update must say of itself before it is installed. Its signature proves only
// that the release key once signed these bytes, not which release they are nor what they are for:
// the trusted comment, signed with them, must name exactly the version the manifest offers and a
// file of the form this copy is installed as, and the bytes themselves must be of that form. So an
// old release offered as a new one, or the package offered as the executable, is refused.
#pragma once

#include <string_view>

#include "model/json.h"
#include "shell/instalador_paquete.h"

namespace corvan::shell {

// `comentario` is a verified trusted comment: fields "clave:valor" separated by tabs, as the
// signing tool writes them ("timestamp:…\tfile:NAME\tversion:VERSION"). `version` is the offered
// version, already known to be newer than this one.
Res<void> comprobar_artefacto(std::string_view comentario, std::string_view datos, std::string_view version,
                              FormaInstalacion forma);

}  // namespace corvan::shell
