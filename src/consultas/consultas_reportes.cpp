#include "consultas/consultas_reportes.h"

namespace corvan {

namespace {

// How a stored CFDI's amounts enter the tax sums: in pesos, at the document's own exchange rate,
// and, where a sum nets them, with the sign of their effect, since a credit note (Egreso) undoes
// part of an earlier sale or purchase. The CFDI reader stores 1.0 for pesos and for an absent or
// zero rate; a row written by other means with no rate is taken the same way.
constexpr std::string_view FACTOR_PESOS = "COALESCE(NULLIF(c.tipo_cambio, 0), 1.0)";

std::string factor_pesos_con_signo() {
    return "(CASE WHEN c.tipo = 'Egreso' THEN -1.0 ELSE 1.0 END * " + std::string(FACTOR_PESOS) + ")";
}

bool digitos(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

RangoFechas rango_de_prefijo(std::string_view periodo) {
    std::string p(periodo);
    return {p + "-", p + "."};
}

// The CFDIs of one taxpayer, as issuer or as receiver, whose date meets `fechas` (a condition
// on `c.fecha`, possibly empty). Each side of the OR carries the whole date condition: SQLite
// plans each side alone, and only then can it seek the range inside the side's index.
std::string del_contribuyente(const std::string& rfc, const std::string& fechas) {
    if (fechas.empty()) return "(c.rfc_emisor = " + rfc + " OR c.rfc_receptor = " + rfc + ")";
    return "((c.rfc_emisor = " + rfc + fechas + ") OR (c.rfc_receptor = " + rfc + fechas + "))";
}

// A select list whose text columns are written in braces, `{c.descripcion}`: each becomes the
// column itself, or the column passed through the SQL function `recorte`, under the name the
// whole column has, which an error text shows.
std::string textos_cortados(std::string_view select, std::string_view recorte) {
    std::string sql;
    for (;;) {
        const auto abre = select.find('{');
        if (abre == std::string_view::npos) break;
        const auto cierra = select.find('}', abre);
        const std::string_view columna = select.substr(abre + 1, cierra - abre - 1);
        sql.append(select.substr(0, abre));
        if (recorte.empty()) {
            sql.append(columna);
        } else {
            const auto punto = columna.find('.');
            const bool simple = columna.find('(') == std::string_view::npos && punto != std::string_view::npos;
            sql.append(recorte).append("(").append(columna).append(") AS ");
            if (simple) sql.append(columna.substr(punto + 1));
            else sql.append("\"").append(columna).append("\"");
        }
        select.remove_prefix(cierra + 1);
    }
    sql.append(select);
    return sql;
}

// `select` once for each side of the filter, joined by UNION ALL; the ORDER BY that follows can
// name only result columns.
std::string por_lados(const FiltroExportacion& f, const std::string& select) {
    std::string sql;
    for (const auto& lado : f.lados) {
        if (!sql.empty()) sql += " UNION ALL ";
        sql += select + " WHERE " + lado;
    }
    return sql;
}

}  // namespace

RangoFechas rango_de_anio(std::string_view anio) {
    if (anio.size() != 4 || !digitos(anio)) return {};
    return rango_de_prefijo(anio);
}

RangoFechas rango_de_mes(std::string_view periodo) {
    if (periodo.size() != 7 || periodo[4] != '-' || !digitos(periodo.substr(0, 4)) || !digitos(periodo.substr(5)))
        return {};
    const int mes = (periodo[5] - '0') * 10 + (periodo[6] - '0');
    if (mes < 1 || mes > 12) return {};
    return rango_de_prefijo(periodo);
}

// One pass over the taxpayer's CFDIs of the year: each CFDI's tax lines are summed first, so a
// CFDI with several tax lines still counts its total once; then the CFDIs are summed by month.
// A month appears as soon as it holds one valid CFDI of any type, with zeros where it has no tax.
// The CFDIs are summed in the order of their rows, as they always have been, so the sums come out
// the same to the last bit: their row numbers are taken from the two indexes alone, sorted, and
// the rows read in that order, which spares sorting the CFDIs themselves for the grouping.
// The month is the date's as SQLite reads it; a stored date that begins like the year's but is
// none (month 13) or reads as another month (a time-zone suffix) is left out, as it always was.
Consulta consulta_reporte_iva(const std::string& rfc, const std::string& anio) {
    const std::string f = factor_pesos_con_signo();
    auto linea = [](const char* impuesto, const char* tr, const char* alias) {
        return std::string(" SUM(CASE WHEN i.tipo = '") + impuesto + "' AND i.traslado_retencion = '" + tr +
               "' THEN i.importe ELSE 0 END) AS " + alias;
    };
    auto mes = [](const char* condicion, const char* valor, const char* alias) {
        return std::string(" COALESCE(SUM(CASE WHEN ") + condicion + " THEN " + valor +
               " * factor ELSE 0 END), 0) AS " + alias;
    };
    auto r = rango_de_anio(anio);
    return {"WITH por_cfdi AS ("
            " SELECT STRFTIME('%Y-%m', c.fecha) AS mes,"
            " c.rfc_emisor = ?1 AS emitido, c.rfc_receptor = ?1 AS recibido,"
            " c.tipo IN ('Ingreso', 'Egreso') AS factura, c.total AS total, " + f + " AS factor," +
                linea("IVA", "Traslado", "iva_tr") + "," + linea("IVA", "Retencion", "iva_ret") + "," +
                linea("ISR", "Retencion", "isr_ret") + "," + linea("IEPS", "Traslado", "ieps_tr") +
                " FROM cfdi c LEFT JOIN impuesto_cfdi i ON i.uuid_cfdi = c.uuid"
                " WHERE c.rowid IN (SELECT rowid FROM cfdi WHERE rfc_emisor = ?1 AND fecha >= ?2 AND fecha < ?3"
                " UNION SELECT rowid FROM cfdi WHERE rfc_receptor = ?1 AND fecha >= ?2 AND fecha < ?3)"
                " AND +c.estatus = 'Vigente'"
                " GROUP BY c.rowid)"
                " SELECT mes," +
                mes("emitido", "iva_tr", "iva_trasladado") + "," + mes("recibido", "iva_tr", "iva_acreditable") +
                "," + mes("emitido", "iva_ret", "iva_retenido") + "," + mes("emitido", "isr_ret", "isr_retenido") +
                "," + mes("emitido", "ieps_tr", "ieps_trasladado") + "," +
                mes("recibido", "ieps_tr", "ieps_acreditable") + "," +
                mes("emitido AND factura", "total", "total_ingresos") + "," +
                mes("recibido AND factura", "total", "total_egresos") + " FROM por_cfdi WHERE mes >= ?2 AND mes < ?3 GROUP BY mes ORDER BY mes",
            {rfc, std::move(r.desde), std::move(r.hasta)}};
}

// A stored fecha that is not a date gives no year; such a row is left out rather than breaking
// the year selector for every other invoice.
Consulta consulta_anios_disponibles(const std::string& rfc) {
    return {"SELECT DISTINCT STRFTIME('%Y', c.fecha) AS anio FROM cfdi c"
            " WHERE " + del_contribuyente("?1", "") +
                " AND +c.estatus = 'Vigente'"
                " AND c.fecha IS NOT NULL AND c.fecha != ''"
                " AND STRFTIME('%Y', c.fecha) IS NOT NULL"
                " ORDER BY anio DESC",
            {rfc}};
}

// Per CFDI, its IVA by rate class and whether it has any tax line; then per issuer, the sums
// rounded to whole pesos once, after summing, all in pesos. The values of the acts (total,
// bases, exempt subtotal) come from invoices alone; a credit note's bases go to the returns of
// their class instead, so no value turns negative. The IVA stays net of the credit notes' IVA
// (the command keeps it from going below zero). A CFDI whose transferred IVA of the three
// classes is nil counts as exempt with its subtotal.
Consulta consulta_diot(const std::string& rfc, const std::string& periodo) {
    const std::string f = factor_pesos_con_signo();
    const std::string pesos(FACTOR_PESOS);
    auto clase = [](const char* tasa, const char* valor, const char* alias) {
        return std::string(" SUM(CASE WHEN i.tipo = 'IVA' AND i.traslado_retencion = 'Traslado' AND ") + tasa +
               " THEN i." + valor + " ELSE 0 END) AS " + alias;
    };
    auto suma = [](const std::string& valor, const char* alias) {
        return " CAST(ROUND(SUM(" + valor + " * factor)) AS INTEGER) AS " + alias;
    };
    auto de_facturas = [&](const std::string& valor, const char* alias) {
        return suma("(CASE WHEN nota THEN 0 ELSE " + valor + " END)", alias);
    };
    auto de_notas = [](const char* valor, const char* alias) {
        return std::string(" CAST(ROUND(SUM(CASE WHEN nota THEN ") + valor + " * pesos ELSE 0 END)) AS INTEGER) AS " +
               alias;
    };
    const char* T16 = "i.tasa >= 0.15";
    const char* T8 = "i.tasa >= 0.07 AND i.tasa < 0.15";
    const char* T0 = "i.tasa < 0.07 AND i.tasa > 0";
    auto r = rango_de_mes(periodo);
    // The receiver's index is named: given an index that yields the rows in row order, the planner
    // would rather walk the RFC's whole history than sort one month's CFDIs for the grouping.
    return {"WITH por_cfdi AS ("
            " SELECT c.rfc_emisor, c.nombre_emisor, c.total, c.subtotal, c.tipo = 'Egreso' AS nota, " + f +
                " AS factor, " + pesos + " AS pesos,"
                " COUNT(i.uuid_cfdi) AS lineas," +
                clase(T16, "importe", "iva_16") + "," + clase(T8, "importe", "iva_8") + "," +
                clase(T0, "importe", "iva_0") + "," +
                " SUM(CASE WHEN i.tipo = 'IVA' AND i.traslado_retencion = 'Retencion' THEN i.importe ELSE 0 END)"
                " AS iva_ret," +
                clase(T16, "base_impuesto", "base_16") + "," + clase(T8, "base_impuesto", "base_8") + "," +
                clase(T0, "base_impuesto", "base_0") +
                " FROM cfdi c INDEXED BY idx_cfdi_receptor_fecha"
                " LEFT JOIN impuesto_cfdi i ON i.uuid_cfdi = c.uuid"
                " WHERE c.rfc_receptor = ?1 AND c.fecha >= ?2 AND c.fecha < ?3"
                " AND c.estatus = 'Vigente'"
                " AND c.tipo NOT IN ('Nomina', 'Pago')"
                " GROUP BY c.rowid)"
                " SELECT rfc_emisor, MAX(nombre_emisor) AS nombre, COUNT(*) AS num_cfdi," +
                de_facturas("total", "total_ops") + "," + suma("iva_16", "iva_16") + "," + suma("iva_8", "iva_8") +
                "," + suma("iva_0", "iva_0") + "," + suma("iva_ret", "iva_ret") + "," +
                de_facturas("(CASE WHEN lineas = 0 OR (iva_16 + iva_8 + iva_0) = 0 THEN subtotal ELSE 0 END)",
                            "iva_exento") +
                "," + de_facturas("base_16", "base_16") + "," + de_facturas("base_8", "base_8") + "," +
                de_facturas("base_0", "base_0") + "," + de_notas("base_16", "devoluciones_16") + "," +
                de_notas("base_8", "devoluciones_8") +
                " FROM por_cfdi"
                " GROUP BY rfc_emisor"
                " ORDER BY nombre",
            {rfc, std::move(r.desde), std::move(r.hasta)}};
}

std::string fin_de_dia(std::string fecha_fin) {
    auto quitar = [&](std::string_view sufijo) {
        while (fecha_fin.ends_with(sufijo)) fecha_fin.resize(fecha_fin.size() - sufijo.size());
    };
    quitar("T00:00:00");
    quitar("T23:59:59");
    return fecha_fin + "T23:59:59";
}

// Rows of one instant come in the order of their rows, as they did when every list was read
// through the status index.
Consulta consulta_canceladas(const std::string& rfc, const std::string& fecha_inicio,
                             const std::string& fecha_fin, bool con_tipo_cambio) {
    Consulta q;
    std::string fechas;
    auto parametro = [&](std::string valor) {
        q.parametros.push_back(std::move(valor));
        // A char, not "?": GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
        return '?' + std::to_string(q.parametros.size());
    };
    const std::string p_rfc = rfc.empty() ? "" : parametro(rfc);
    if (!fecha_inicio.empty()) fechas += " AND c.fecha >= " + parametro(fecha_inicio);
    if (!fecha_fin.empty()) fechas += " AND c.fecha <= " + parametro(fin_de_dia(fecha_fin));
    // Without an RFC the status index is the narrowest way in: cancelled CFDIs are few.
    const std::string where =
        rfc.empty() ? "c.estatus = 'Cancelado'" + fechas
                    : del_contribuyente(p_rfc, fechas) + " AND +c.estatus = 'Cancelado'";
    q.sql =
        "SELECT c.uuid, c.fecha, c.tipo, COALESCE(c.serie,''), COALESCE(c.folio,''), c.rfc_emisor,"
        " c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.subtotal, c.total, c.moneda,"
        " COALESCE(c.metodo_pago,'')" +
        (con_tipo_cambio ? ", " + std::string(FACTOR_PESOS) : std::string()) +
        " FROM cfdi c WHERE " + where + " ORDER BY c.fecha DESC, c.rowid";
    return q;
}

FiltroExportacion filtro_exportacion(const std::string& rfc, const std::string& anio) {
    FiltroExportacion f;
    auto parametro = [&](std::string valor) {
        f.parametros.push_back(std::move(valor));
        // A char, not "?": GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
        return '?' + std::to_string(f.parametros.size());
    };
    const std::string p_rfc = rfc.empty() ? "" : parametro(rfc);
    std::string fechas;
    if (!anio.empty()) {
        auto r = rango_de_anio(anio);
        fechas = " AND c.fecha >= " + parametro(std::move(r.desde));
        fechas += " AND c.fecha < " + parametro(std::move(r.hasta));
    }
    if (rfc.empty() && anio.empty())
        f.texto = "c.estatus = 'Vigente'";
    else if (rfc.empty())
        f.texto = fechas.substr(std::string_view(" AND ").size()) + " AND +c.estatus = 'Vigente'";
    else
        f.texto = del_contribuyente(p_rfc, fechas) + " AND +c.estatus = 'Vigente'";
    if (rfc.empty()) {
        f.lados = {f.texto};
    } else {
        // IS NOT, so that a CFDI without an issuer's RFC is still taken as received.
        f.lados = {"c.rfc_emisor = " + p_rfc + fechas + " AND +c.estatus = 'Vigente'",
                   "c.rfc_receptor = " + p_rfc + " AND c.rfc_emisor IS NOT " + p_rfc + fechas +
                       " AND +c.estatus = 'Vigente'"};
    }
    return f;
}

// Only payment lines carried by a payment CFDI that is still valid count: a cancelled payment
// complement paid nothing. Invoices of one instant come in descending UUID order, as they always
// have. The grouping is written `+c.uuid` so that the planner does not walk the UUID index to
// save itself the grouping sort, which would read every CFDI.
Consulta consulta_conciliacion_ppd(const std::string& rfc, const std::string& anio, bool con_tipo_cambio) {
    auto f = filtro_exportacion(rfc, anio);
    return {"SELECT c.uuid, c.fecha, COALESCE(c.serie,''), COALESCE(c.folio,''), c.rfc_emisor, c.nombre_emisor,"
            " c.rfc_receptor, c.nombre_receptor, c.total, c.moneda,"
            " COALESCE(SUM(pd.imp_pagado), 0) AS total_pagado,"
            " COALESCE((SELECT pd2.imp_saldo_insoluto FROM pago_documento pd2"
            " JOIN cfdi cp2 ON cp2.uuid = pd2.uuid_cfdi_pago AND cp2.estatus = 'Vigente'"
            " WHERE pd2.uuid_doc = c.uuid"
            " ORDER BY pd2.fecha_pago DESC, pd2.num_parcialidad DESC LIMIT 1), c.total) AS saldo_insoluto,"
            " COUNT(pd.id) AS num_pagos,"
            " COALESCE(MAX(pd.fecha_pago), '') AS ultimo_pago" +
                (con_tipo_cambio ? ", " + std::string(FACTOR_PESOS) : std::string()) +
            " FROM cfdi c"
            " LEFT JOIN pago_documento pd ON pd.uuid_doc = c.uuid"
            " AND EXISTS (SELECT 1 FROM cfdi cp WHERE cp.uuid = pd.uuid_cfdi_pago AND cp.estatus = 'Vigente')"
            " WHERE " + f.texto + " AND +c.tipo = 'Ingreso' AND c.metodo_pago = 'PPD'"
            " GROUP BY +c.uuid ORDER BY c.fecha DESC, c.uuid DESC",
            std::move(f.parametros)};
}

// The last column of each detail statement is its line's id, the last key of the order: the
// lines of one CFDI in the order they were stored, whichever side and plan gives them.
Consulta consulta_conceptos_detalle(const std::string& rfc, const std::string& anio, std::string_view recorte) {
    auto f = filtro_exportacion(rfc, anio);
    return {por_lados(f, textos_cortados(
                             "SELECT {c.uuid}, c.fecha, {c.tipo}, {c.estatus}, {COALESCE(c.serie,'')},"
                             " {COALESCE(c.folio,'')}, {c.rfc_emisor}, {c.nombre_emisor}, {c.rfc_receptor},"
                             " {c.nombre_receptor}, {c.moneda}, c.tipo_cambio, {con.clave_prod_serv}, {con.descripcion},"
                             " con.cantidad, {con.clave_unidad}, {COALESCE(con.unidad,'')}, con.valor_unitario,"
                             " con.importe, con.descuento, con.id"
                             " FROM concepto_cfdi con"
                             " JOIN cfdi c ON c.uuid = con.uuid_cfdi",
                             recorte)) +
                " ORDER BY 2 DESC, 1, 21",
            std::move(f.parametros)};
}

Consulta consulta_impuestos_detalle(const std::string& rfc, const std::string& anio, std::string_view recorte) {
    auto f = filtro_exportacion(rfc, anio);
    return {por_lados(f, textos_cortados(
                             "SELECT {c.uuid}, c.fecha, {c.tipo}, {c.estatus}, {c.rfc_emisor}, {c.nombre_emisor},"
                             " {c.rfc_receptor}, {c.nombre_receptor}, c.subtotal, c.total, {c.moneda},"
                             " {i.tipo}, {i.traslado_retencion}, i.tasa, i.base_impuesto, i.importe, i.id"
                             " FROM impuesto_cfdi i"
                             " JOIN cfdi c ON c.uuid = i.uuid_cfdi",
                             recorte)) +
                " ORDER BY 2 DESC, 1, 12, 13, 17",
            std::move(f.parametros)};
}

// Every select carries the same filter, so the numbered parameters mean the same values in each
// and are bound once.
Consulta consulta_nomina_desglosada(const std::string& rfc, const std::string& anio, std::string_view recorte) {
    auto f = filtro_exportacion(rfc, anio);
    const std::string comunes =
        "SELECT {c.uuid}, c.fecha, {c.rfc_emisor}, {c.nombre_receptor}, {c.rfc_receptor}, {n.curp_trabajador},"
        " {n.fecha_pago}, {n.tipo_nomina}, {n.version_nomina},";
    return {por_lados(f, textos_cortados(comunes +
                                             " 'Percepcion' AS categoria, {p.tipo_percepcion}, {p.concepto},"
                                             " p.importe_gravado, p.importe_exento, 0.0 AS importe, p.id"
                                             " FROM nomina_percepcion p"
                                             " JOIN cfdi c ON c.uuid = p.uuid_cfdi"
                                             " JOIN nomina_cfdi n ON n.uuid_cfdi = p.uuid_cfdi",
                                         recorte)) +
                " UNION ALL " +
                por_lados(f, textos_cortados(comunes +
                                                 " 'Deduccion' AS categoria, {d.tipo_deduccion}, {d.concepto}, 0.0,"
                                                 " 0.0, d.importe, d.id"
                                                 " FROM nomina_deduccion d"
                                                 " JOIN cfdi c ON c.uuid = d.uuid_cfdi"
                                                 " JOIN nomina_cfdi n ON n.uuid_cfdi = d.uuid_cfdi",
                                             recorte)) +
                " ORDER BY 2 DESC, 1, 10 DESC, 11, 16",
            std::move(f.parametros)};
}

// The search stops at the first line found. The IEPS test sits in the join, so that each side
// keeps the form every other statement of the filter has.
Consulta consulta_hay_ieps(const std::string& rfc, const std::string& anio) {
    auto f = filtro_exportacion(rfc, anio);
    return {"SELECT EXISTS (" +
                por_lados(f, "SELECT 1 FROM impuesto_cfdi i JOIN cfdi c ON c.uuid = i.uuid_cfdi AND i.tipo = 'IEPS'") +
                ")",
            std::move(f.parametros)};
}

// A line of either kind, of a CFDI with its payroll record, as the workbook's statement joins them.
Consulta consulta_hay_nomina_desglosada(const std::string& rfc, const std::string& anio) {
    auto f = filtro_exportacion(rfc, anio);
    return {"SELECT EXISTS (" +
                por_lados(f, "SELECT 1 FROM nomina_percepcion p JOIN cfdi c ON c.uuid = p.uuid_cfdi"
                             " JOIN nomina_cfdi n ON n.uuid_cfdi = p.uuid_cfdi") +
                " UNION ALL " +
                por_lados(f, "SELECT 1 FROM nomina_deduccion d JOIN cfdi c ON c.uuid = d.uuid_cfdi"
                             " JOIN nomina_cfdi n ON n.uuid_cfdi = d.uuid_cfdi") +
                ")",
            std::move(f.parametros)};
}

Consulta consulta_conceptos_detalle(const std::string& rfc, const std::string& anio) {
    return consulta_conceptos_detalle(rfc, anio, {});
}

Consulta consulta_impuestos_detalle(const std::string& rfc, const std::string& anio) {
    return consulta_impuestos_detalle(rfc, anio, {});
}

Consulta consulta_nomina_desglosada(const std::string& rfc, const std::string& anio) {
    return consulta_nomina_desglosada(rfc, anio, {});
}

// Receipts of one instant come in the order of their rows.
Consulta consulta_nomina(const std::string& rfc, const std::string& anio) {
    auto r = rango_de_anio(anio);
    return {"SELECT c.uuid, c.fecha, COALESCE(n.fecha_pago, c.fecha) AS fecha_pago, "
            "COALESCE(n.tipo_nomina, '') AS tipo_nomina, c.rfc_emisor, c.rfc_receptor, c.nombre_receptor, "
            "COALESCE(n.curp_trabajador, '') AS curp_trabajador, "
            "COALESCE(n.num_seguridad_social, '') AS num_seguridad_social, "
            "COALESCE(n.tipo_contrato, '') AS tipo_contrato, COALESCE(n.tipo_jornada, '') AS tipo_jornada, "
            "COALESCE(n.num_dias_pagados, 0) AS num_dias_pagados, COALESCE(n.salario_base, 0) AS salario_base, "
            "COALESCE(n.salario_diario_integrado, 0) AS salario_diario_integrado, "
            "COALESCE(n.total_percepciones, 0) AS total_percepciones, "
            "COALESCE(n.total_deducciones, 0) AS total_deducciones, "
            "COALESCE(n.total_otros_pagos, 0) AS total_otros_pagos, c.total AS neto "
            "FROM cfdi c LEFT JOIN nomina_cfdi n ON c.uuid = n.uuid_cfdi "
            "WHERE " + del_contribuyente("?1", " AND c.fecha >= ?2 AND c.fecha < ?3") +
                " AND +c.tipo = 'Nomina' AND +c.estatus = 'Vigente' "
                "ORDER BY c.fecha DESC, c.rowid",
            {rfc, std::move(r.desde), std::move(r.hasta)}};
}

}  // namespace corvan
