// The monthly IVA/ISR report of one taxpayer and year.
#include <string>

#include "commands/comandos.h"
#include "commands/consulta_filas.h"
#include "commands/importe_en_pesos.h"
#include "model/filas_reportes.h"

namespace corvan::comandos {

namespace {

// One pass over the taxpayer's CFDIs of the year: each CFDI's tax lines are summed first, so a
// CFDI with several tax lines still counts its total once; then the CFDIs are summed by month.
// A month appears as soon as it holds one valid CFDI of any type, with zeros where it has no tax.
std::string sql_reporte_iva() {
    const std::string f = FACTOR_PESOS_CON_SIGNO;
    auto linea = [](const char* impuesto, const char* tr, const char* alias) {
        return std::string(" SUM(CASE WHEN i.tipo = '") + impuesto + "' AND i.traslado_retencion = '" + tr +
               "' THEN i.importe ELSE 0 END) AS " + alias;
    };
    auto mes = [](const char* condicion, const char* valor, const char* alias) {
        return std::string(" COALESCE(SUM(CASE WHEN ") + condicion + " THEN " + valor +
               " * factor ELSE 0 END), 0) AS " + alias;
    };
    return "WITH por_cfdi AS ("
           " SELECT STRFTIME('%Y-%m', c.fecha) AS mes,"
           " c.rfc_emisor = ?1 AS emitido, c.rfc_receptor = ?1 AS recibido,"
           " c.tipo IN ('Ingreso', 'Egreso') AS factura, c.total AS total, " + f + " AS factor," +
           linea("IVA", "Traslado", "iva_tr") + "," + linea("IVA", "Retencion", "iva_ret") + "," +
           linea("ISR", "Retencion", "isr_ret") + "," + linea("IEPS", "Traslado", "ieps_tr") +
           " FROM cfdi c LEFT JOIN impuesto_cfdi i ON i.uuid_cfdi = c.uuid"
           " WHERE c.estatus = 'Vigente'"
           " AND (c.rfc_emisor = ?1 OR c.rfc_receptor = ?1)"
           " AND STRFTIME('%Y', c.fecha) = ?2"
           " GROUP BY c.rowid)"
           " SELECT mes," +
           mes("emitido", "iva_tr", "iva_trasladado") + "," + mes("recibido", "iva_tr", "iva_acreditable") + "," +
           mes("emitido", "iva_ret", "iva_retenido") + "," + mes("emitido", "isr_ret", "isr_retenido") + "," +
           mes("emitido", "ieps_tr", "ieps_trasladado") + "," + mes("recibido", "ieps_tr", "ieps_acreditable") + "," +
           mes("emitido AND factura", "total", "total_ingresos") + "," +
           mes("recibido AND factura", "total", "total_egresos") +
           " FROM por_cfdi GROUP BY mes ORDER BY mes";
}

Res<std::vector<ReporteIvaMes>> cuerpo_reporte_iva(EstadoApp& e, const std::string& rfc, const std::string& anio) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const std::string parametros[] = {rfc, anio};
    auto leer = [](Sentencia& st) -> Res<ReporteIvaMes> {
        ReporteIvaMes m;
        if (auto r = leer_columnas(st, m.mes, m.iva_trasladado, m.iva_acreditable, m.iva_retenido, m.isr_retenido,
                                   m.ieps_trasladado, m.ieps_acreditable, m.total_ingresos, m.total_egresos);
            !r)
            return fallo(std::move(r.error()));
        m.iva_neto = m.iva_trasladado - m.iva_acreditable - m.iva_retenido;
        return m;
    };
    return consultar_filas<ReporteIvaMes>(g->db(), sql_reporte_iva(), parametros, leer);
}

}  // namespace

void obtener_reporte_iva(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, cuerpo_reporte_iva(*estado, rfc, anio));
}

}  // namespace corvan::comandos
