// The black lists: the reader shared by the file import and the download, and the address of
// each list on the SAT's open-data site.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "listas/lector_lista.h"
#include "model/json.h"

namespace corvan {

inline constexpr const char* TEXTO_SIN_ENCABEZADO = "No se encontró el encabezado RFC en el archivo";

// Scheme and host of the SAT's open-data site, one setting: the lists are only ever fetched
// over verified TLS.
inline constexpr std::string_view ORIGEN_DATOS_ABIERTOS_SAT = "https://omawww.sat.gob.mx";

// The text of a list that a quote left open on line `linea` (from 1) cannot be read whole.
std::string texto_comilla_abierta(std::size_t linea);
// The text of a list whose line `linea` (from 1) can be read more than one way, or no clean way;
// `corte` says where a CR alone cuts it off from its neighbour (see LectorFilas::corte_retorno).
std::string texto_linea_dudosa(std::size_t linea, listas::CorteRetorno corte = listas::CorteRetorno::ninguno);

// The text of a list whose line `linea` (from 1) shows no RFC in the RFC column in any reading.
std::string texto_linea_sin_rfc(std::size_t linea, listas::CorteRetorno corte = listas::CorteRetorno::ninguno);

// The rows of a list text (UTF-8) in RFC order, an RFC met twice in file order: every line below
// the header that holds anything gives its row, or the text is refused naming the line. Fails with
// TEXTO_SIN_ENCABEZADO when no line of the text is a header, with texto_comilla_abierta when a
// quote left open (in any line, titles and header too) would swallow lines, with
// texto_linea_dudosa when a line cannot be split cleanly and its readings do not agree or are too
// many to try, and with texto_linea_sin_rfc when a line has no RFC (see listas::LectorFilas).
Res<std::vector<listas::FilaLista>> leer_lista(std::string_view texto);
// The same, releasing the text once its rows are read.
Res<std::vector<listas::FilaLista>> leer_lista(std::string&& texto);

// Replaces list `tipo` with `filas` in one transaction; on any failure the stored list stays
// as it was. Result: the number of rows written. The caller holds the database lock.
Res<std::uint64_t> reemplazar_lista(sqlite3* db, const std::string& tipo, const std::vector<listas::FilaLista>& filas);

// Both of the above: replaces list `tipo` with the rows of `texto` (UTF-8) in one transaction: on any failure, and
// when the text has no header line, the stored list stays as it was. Result: the number of rows
// written, an RFC met twice counted twice. The caller holds the database lock.
Res<std::uint64_t> importar_csv_lista(sqlite3* db, const std::string& tipo, std::string_view texto);

// The file of each of the four lists; nothing for any other name (exact comparison).
std::optional<std::string> url_lista_sat(std::string_view tipo);

}  // namespace corvan
