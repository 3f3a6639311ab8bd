// What a workbook's texts may hold. A sheet is XML: a character XML 1.0 does not allow makes the
// whole file unreadable from that cell on, so such characters never reach it. Excel adds limits
// of its own: the length of a cell's text, the widest column, and sheet names compared without
// regard to case. And the format gives `_xHHHH_` a meaning of its own: Excel reads it as the
// character HHHH, LibreOffice does for control characters, the underscore and what XML cannot
// carry, so a text that holds it as letters has to say so.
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
// So many characters of a text (in UTF-8, by the bytes that begin one, as SQLite's substr counts
// those of a well-formed text) make the same cell as the whole text, cut or not alike: texto_para_celda keeps
// at most MAXIMO_TEXTO_EXCEL of them and looks at most six past the last one it keeps. A text may
// be cut to this as soon as it is read, so that a description of megabytes never travels whole.
inline constexpr std::size_t CARACTERES_SUFICIENTES = MAXIMO_TEXTO_EXCEL + 8;

// Puts in `out` the text as a cell holds it so that Excel and LibreOffice read back what was
// given, and gives whether it had to be cut:
// - each character XML 1.0 does not allow (a control character other than tab, line feed and
//   carriage return, U+FFFE, U+FFFF, a byte that starts no well-formed UTF-8 sequence) becomes
//   U+FFFD;
// - an underscore that begins `_x` (or `_X`), four hexadecimal digits and `_` is written as the
//   escape of an underscore, `_x005F_`. A carriage return closes such a run too, as the library
//   writes it `_x000D_`;
// - a text longer than Excel's limit keeps only its first 32,767 UTF-16 units as read back, never
//   half of a character nor of an escape. The library refuses a text of more than 32,767
//   characters as written, escapes counted whole, so a text thick with such runs is cut sooner.
bool texto_para_celda(std::string_view texto, std::string& out);

// The same without the escapes, for a text shown in a message rather than written into a cell.
bool texto_legible(std::string_view texto, std::string& out);

// The text cut to its first CARACTERES_SUFICIENTES characters: what texto_para_celda needs of it.
std::string_view suficiente_para_celda(std::string_view texto);

// Why a sheet name cannot be used, for the checks the library does not make: an empty name, or
// one holding a control character or anything XML 1.0 does not allow. None when it may be used.
std::optional<std::string> falla_nombre_hoja(std::string_view nombre);

// A sheet name as it is compared with the others, without regard to case in all of Unicode, as
// Excel compares them: two names equal here ("Año" and "AÑO") cannot stand in one workbook. The
// full mapping may also join a pair Excel would keep apart ("Straße", "STRASSE"): refusing such a
// pair costs a rename, letting one through costs a workbook Excel repairs on opening.
std::string nombre_hoja_plegado(std::string_view nombre);

}  // namespace corvan::libro
