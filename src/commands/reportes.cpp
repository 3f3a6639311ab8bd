// The monthly IVA/ISR report of one taxpayer and year.
#include <string>

#include "commands/comandos.h"
#include "consultas/consulta_filas.h"
#include "consultas/consultas_reportes.h"
#include "model/filas_reportes.h"

namespace corvan::comandos {

namespace {

// Reads the report rows of one RFC and year under the state's lock and completes each with a net
// IVA that is computed here, not read from the query. The wrapper below takes both arguments from
// the request and answers with the rows or the error.
Res<std::vector<ReporteIvaMes>> cuerpo_reporte_iva(EstadoApp& e, const std::string& rfc, const std::string& anio) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_reporte_iva(rfc, anio);
    auto leer = [](Sentencia& st) -> Res<ReporteIvaMes> {
        ReporteIvaMes m;
        if (auto r = leer_columnas(st, m.mes, m.iva_trasladado, m.iva_acreditable, m.iva_retenido, m.isr_retenido,
                                   m.ieps_trasladado, m.ieps_acreditable, m.total_ingresos, m.total_egresos);
            !r)
            return fallo(std::move(r.error()));
        // With 1600 transferred, 1000 creditable and 100 withheld the net is 500; a negative net
        // is kept as it is.
        m.iva_neto = m.iva_trasladado - m.iva_acreditable - m.iva_retenido;
        return m;
    };
    return consultar_filas<ReporteIvaMes>(g->db(), q.sql, q.parametros, leer);
}

}  // namespace

void obtener_reporte_iva(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, cuerpo_reporte_iva(*estado, rfc, anio));
}

}  // namespace corvan::comandos
