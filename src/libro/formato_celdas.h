// The values of the workbooks' cells as the page has always computed them: amounts to the cent
// as its Math.round does, dates as dd/mm/yyyy as the web view reads them, and the lengths that
// size the columns counted as the page counts them (UTF-16 units, numbers in their shortest
// decimal form).
#pragma once

#include <string>
#include <string_view>

namespace corvan::libro {

// x × 100 brought to the nearest whole number, halves upward, divided by 100.
double al_centavo(double x);

// A number as JavaScript writes it: shortest round-trip digits, exponent only below 1e-6 or
// from 1e21 on, "0" for either zero.
std::string numero_como_texto(double x);

// The length of a UTF-8 text in UTF-16 units.
std::size_t largo_utf16(std::string_view s);

// The text cut to its first `n` UTF-16 units (a character that would be split is left out).
std::string_view recortar_utf16(std::string_view s, std::size_t n);

// A stored date as the page shows it, dd/mm/yyyy in local time: a date and time without a zone
// is local, a bare date is midnight UTC, a zone (Z or ±hh:mm) is honoured. Empty gives empty; a
// text that is no such date is given back as it came.
std::string fecha_dia(std::string_view texto);

}  // namespace corvan::libro
