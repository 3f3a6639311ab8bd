// What a workbook's texts may hold. A sheet is XML: a character XML 1.0 does not allow makes the
// whole file unreadable from that cell on, so such characters never reach it. Excel adds limits
// of its own: the length of a cell's text, the widest column, and sheet names compared without
// regard to case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvan::libro {

// Excel's longest text in one cell, in UTF-16 units (the unit Excel counts in).
inline constexpr std::size_t MAXIMO_TEXTO_EXCEL = 32767;
// Excel's widest column, in characters; the library wraps anything wider around to almost nothing.
inline constexpr double MAXIMO_ANCHO_EXCEL = 255;

// Puts in `out` the text as a cell can hold it: each character XML 1.0 does not allow (a control
// character other than tab, line feed and carriage return, U+FFFE, U+FFFF, a byte that starts no
// well-formed UTF-8 sequence) becomes U+FFFD, and a text longer than Excel's limit keeps only its
// first 32,767 UTF-16 units, never half of a character. Everything else stays as it was. Gives
// whether the text was cut.
bool texto_para_celda(std::string_view texto, std::string& out);

// Why a sheet name cannot be used, for the checks the library does not make: an empty name, or
// one holding a control character or anything XML 1.0 does not allow. None when it may be used.
std::optional<std::string> falla_nombre_hoja(std::string_view nombre);

// A sheet name as it is compared with the others, without regard to case in all of Unicode, as
// Excel compares them: two names equal here ("Año" and "AÑO") cannot stand in one workbook. The
// full mapping may also join a pair Excel would keep apart ("Straße", "STRASSE"): refusing such a
// pair costs a rename, letting one through costs a workbook Excel repairs on opening.
std::string nombre_hoja_plegado(std::string_view nombre);

}  // namespace corvan::libro
