// One payroll receipt as the payroll list shows it: the CFDI's header with its complement's
// figures, or their defaults when the complement row is missing.
#pragma once

#include <string>

#include "model/json.h"

namespace corvan {

struct NominaResumen {
    std::string uuid;
    std::string fecha;
    std::string fecha_pago;
    std::string tipo_nomina;
    std::string rfc_emisor;
    std::string rfc_receptor;
    std::string nombre_receptor;
    std::string curp_trabajador;
    std::string num_seguridad_social;
    std::string tipo_contrato;
    std::string tipo_jornada;
    double num_dias_pagados = 0;
    double salario_base = 0;
    double salario_diario_integrado = 0;
    double total_percepciones = 0;
    double total_deducciones = 0;
    double total_otros_pagos = 0;
    double neto = 0;  // the CFDI's stored total, never recomputed

    void serialize(EscritorJson& w) const;
};

}  // namespace corvan
