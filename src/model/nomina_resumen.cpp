/*
 * Writes a payroll receipt as one JSON object, handing its fields to the writer in a fixed order
 * between the opening and the closing brace. The keys are literals, so renaming a member leaves
 * the JSON as it was.
 */
#include "model/nomina_resumen.h"

namespace corvan {

void NominaResumen::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid", uuid);
    campo(w, "fecha", fecha);
    campo(w, "fecha_pago", fecha_pago);
    campo(w, "tipo_nomina", tipo_nomina);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "curp_trabajador", curp_trabajador);
    campo(w, "num_seguridad_social", num_seguridad_social);
    campo(w, "tipo_contrato", tipo_contrato);
    campo(w, "tipo_jornada", tipo_jornada);
    // The figures are passed without a test, so a receipt lacking its complement hands over 0
    // here.
    campo(w, "num_dias_pagados", num_dias_pagados);
    campo(w, "salario_base", salario_base);
    campo(w, "salario_diario_integrado", salario_diario_integrado);
    campo(w, "total_percepciones", total_percepciones);
    campo(w, "total_deducciones", total_deducciones);
    campo(w, "total_otros_pagos", total_otros_pagos);
    campo(w, "neto", neto);
    w.cerrar_objeto();
}

}  // namespace corvan
