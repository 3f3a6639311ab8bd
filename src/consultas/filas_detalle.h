// The detail rows behind the Excel exports, read from their statements' result columns. Both the
// commands that answer the rows and the workbooks written from the database read them here.
#pragma once

#include "db.h"
#include "model/filas_reportes.h"

namespace corvan {

Res<ConceptoDetalle> leer_concepto(Sentencia& st);
Res<ImpuestoDetalle> leer_impuesto(Sentencia& st);
Res<NominaDesglosada> leer_nomina(Sentencia& st);

}  // namespace corvan
