// One payroll receipt as the payroll list shows it: the CFDI's header with its complement's
// figures, or their defaults when the complement row is missing.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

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

    static constexpr std::string_view NOMBRE = "NominaResumen";
    static constexpr auto campos() {
        using Tabla = NominaResumen;
        return std::tuple{
            CORVAN_CAMPO(uuid), CORVAN_CAMPO(fecha), CORVAN_CAMPO(fecha_pago), CORVAN_CAMPO(tipo_nomina),
            CORVAN_CAMPO(rfc_emisor), CORVAN_CAMPO(rfc_receptor), CORVAN_CAMPO(nombre_receptor),
            CORVAN_CAMPO(curp_trabajador), CORVAN_CAMPO(num_seguridad_social), CORVAN_CAMPO(tipo_contrato),
            CORVAN_CAMPO(tipo_jornada), CORVAN_CAMPO(num_dias_pagados), CORVAN_CAMPO(salario_base),
            CORVAN_CAMPO(salario_diario_integrado), CORVAN_CAMPO(total_percepciones),
            CORVAN_CAMPO(total_deducciones), CORVAN_CAMPO(total_otros_pagos), CORVAN_CAMPO(neto)};
    }
};

}  // namespace corvan
