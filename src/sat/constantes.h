// The SAT's namespace URIs, as its service descriptions publish them.
#pragma once

#include <string_view>

namespace corvan::sat {

// Authentication service: namespace of the Autentica body and start of its SOAPAction.
inline constexpr std::string_view NS_AUTENTICACION = "http://DescargaMasivaTerceros.gob.mx";
// Download services: declared as xmlns:des in every request and start of their SOAPActions.
inline constexpr std::string_view NS_DESCARGA = "http://DescargaMasivaTerceros.sat.gob.mx";

}  // namespace corvan::sat
