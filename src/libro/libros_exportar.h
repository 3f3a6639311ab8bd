// The five detail workbooks of the export screen, written straight from the database: the rows
// are read twice, once to count them and size the columns, once to write them, and none of them
// is ever held whole in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "model/json.h"

namespace corvan::libro {

// Each sheet written, with its rows of data (the header row not counted).
struct HojaEscrita {
    std::string nombre;
    std::uint64_t filas = 0;
};

// A workbook written: its sheets, and how many of its texts were cut to Excel's limit.
struct LibroEscrito {
    std::vector<HojaEscrita> hojas;
    std::uint64_t recortados = 0;
};

// The kinds of workbook: conceptos_filas, conceptos_columna, impuestos, ieps, nomina_desglosada.
bool es_tipo_exportacion(std::string_view tipo);

// Whether the workbook `tipo` of `rfc` and `anio` would have something to show: fails with the
// text `exportar_libro` would fail with when it would not, without writing anything, so that the
// page can say so before it asks where to save.
Res<void> comprobar_exportacion(sqlite3* db, std::string_view tipo, const std::string& rfc, const std::string& anio);

// Writes the workbook `tipo` of the valid CFDIs of `rfc` and `anio` (each empty for all) to
// `ruta`. A workbook that would have nothing to show fails with the text the page shows for it.
Res<LibroEscrito> exportar_libro(sqlite3* db, std::string_view tipo, const std::string& rfc, const std::string& anio,
                                 const std::string& ruta);

}  // namespace corvan::libro
