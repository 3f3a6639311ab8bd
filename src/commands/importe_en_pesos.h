// How a stored CFDI's amounts enter the tax sums: in pesos, at the document's own exchange rate,
// and with the sign of their effect, since a credit note (Egreso) undoes part of an earlier sale
// or purchase. The CFDI reader stores 1.0 for pesos and for an absent or zero rate; a row written
// by other means with no rate is taken the same way. Expects the CFDI under the alias `c`.
#pragma once

namespace corvan {

inline constexpr const char* FACTOR_PESOS_CON_SIGNO =
    "(CASE WHEN c.tipo = 'Egreso' THEN -1.0 ELSE 1.0 END * COALESCE(NULLIF(c.tipo_cambio, 0), 1.0))";

}  // namespace corvan
