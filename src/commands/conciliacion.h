// Helper of the PPD reconciliation.
#pragma once

namespace corvan {

// "Pagado", "Parcial" or "Pendiente", with a tolerance of one cent.
const char* estado_ppd(double saldo_insoluto, double total_pagado);

}  // namespace corvan
