// Helpers of the cancelled-CFDI list and the PPD reconciliation.
#pragma once

#include <string>

namespace corvan {

// The end date of the cancelled-CFDI filter made the last second of its day: trailing
// "T00:00:00" and then trailing "T23:59:59" are taken off, and "T23:59:59" is put on.
std::string fin_de_dia(std::string fecha_fin);

// "Pagado", "Parcial" or "Pendiente", with a tolerance of one cent.
const char* estado_ppd(double saldo_insoluto, double total_pagado);

}  // namespace corvan
