// The optional RFC and year filter shared by the export detail commands.
#pragma once

#include <string>
#include <vector>

namespace corvan {

struct FiltroExportacion {
    std::string texto;                    // appended to a WHERE clause; empty without conditions
    std::vector<std::string> parametros;  // bound as ?1, ?2 in this order
};

// An empty rfc or anio leaves its condition out; the year placeholder follows the RFC's.
FiltroExportacion filtro_exportacion(const std::string& rfc, const std::string& anio);

}  // namespace corvan
