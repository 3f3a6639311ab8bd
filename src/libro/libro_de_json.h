// A workbook the page describes as JSON: {ruta, hojas: [{nombre, columnas: [{titulo, ancho,
// moneda?}], filas: [[celda, ...], ...]}]}, each cell a number, a text or null. The rows are read
// straight from the call's text, twice (once to check and count them, once to write them), so a
// workbook of a hundred thousand rows never becomes a tree of values.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "libro/libros_exportar.h"

namespace corvan::libro {

// `args` is the whole argument object's text; a malformed `hojas` fails with
// `error_hojas(reason)`.
Res<LibroEscrito> guardar_libro_de_json(std::string_view args, const std::string& ruta,
                                        const std::function<std::string(const std::string&)>& error_hojas);

}  // namespace corvan::libro
