// The report statements as they were before the reports went through the RFC-and-date indexes:
// every one read the valid CFDIs through the status index and tested the year or month with
// STRFTIME. Kept word for word as the reference the present statements must match, row for
// row and bit for bit, over generated data (the statement test and the report benchmark).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "consultas/consultas_reportes.h"
#include "db.h"

namespace corvan::anteriores {

// Sign and exchange rate in one multiplier, for statements that alias `cfdi` as `c`. A missing or
// zero `tipo_cambio` counts as 1: an Egreso of 100 at 20 gives -2000, an Ingreso of 100 at 0 gives
// 100.
inline const std::string FACTOR =
    "(CASE WHEN c.tipo = 'Egreso' THEN -1.0 ELSE 1.0 END * COALESCE(NULLIF(c.tipo_cambio, 0), 1.0))";

// Works in two stages. The inner one groups by `c.rowid`, giving one row per CFDI, so that `total`
// is not repeated for each tax line the join brings in; the outer one adds those rows by month. A
// CFDI whose issuer and receiver are both `?1` counts on both sides.
inline Consulta reporte_iva(const std::string& rfc, const std::string& anio) {
    // One tax column of the inner stage. A CFDI without tax lines still has one joined row, all
    // NULL on the tax side, which falls to ELSE and gives 0.
    auto linea = [](const char* impuesto, const char* tr, const char* alias) {
        return std::string(" SUM(CASE WHEN i.tipo = '") + impuesto + "' AND i.traslado_retencion = '" + tr +
               "' THEN i.importe ELSE 0 END) AS " + alias;
    };
    // One monthly column of the outer stage. `condicion` uses the flags set by the inner stage:
    // taxes need only `emitido` or `recibido`, while the two totals also need `factura`, which
    // keeps out every tipo but Ingreso and Egreso.
    auto mes = [](const char* condicion, const char* valor, const char* alias) {
        return std::string(" COALESCE(SUM(CASE WHEN ") + condicion + " THEN " + valor +
               " * factor ELSE 0 END), 0) AS " + alias;
    };
    return {"WITH por_cfdi AS ("
            " SELECT STRFTIME('%Y-%m', c.fecha) AS mes,"
            " c.rfc_emisor = ?1 AS emitido, c.rfc_receptor = ?1 AS recibido,"
            " c.tipo IN ('Ingreso', 'Egreso') AS factura, c.total AS total, " + FACTOR + " AS factor," +
                linea("IVA", "Traslado", "iva_tr") + "," + linea("IVA", "Retencion", "iva_ret") + "," +
                linea("ISR", "Retencion", "isr_ret") + "," + linea("IEPS", "Traslado", "ieps_tr") +
                " FROM cfdi c LEFT JOIN impuesto_cfdi i ON i.uuid_cfdi = c.uuid"
                " WHERE c.estatus = 'Vigente'"
                " AND (c.rfc_emisor = ?1 OR c.rfc_receptor = ?1)"
                " AND STRFTIME('%Y', c.fecha) = ?2"
                " GROUP BY c.rowid)"
                " SELECT mes," +
                mes("emitido", "iva_tr", "iva_trasladado") + "," + mes("recibido", "iva_tr", "iva_acreditable") +
                "," + mes("emitido", "iva_ret", "iva_retenido") + "," + mes("emitido", "isr_ret", "isr_retenido") +
                "," + mes("emitido", "ieps_tr", "ieps_trasladado") + "," +
                mes("recibido", "ieps_tr", "ieps_acreditable") + "," +
                mes("emitido AND factura", "total", "total_ingresos") + "," +
                mes("recibido AND factura", "total", "total_egresos") + " FROM por_cfdi GROUP BY mes ORDER BY mes",
            {rfc, anio}};
}

// STRFTIME gives NULL for text it cannot read as a date, so the last condition keeps such rows
// from adding a NULL year to the list.
inline Consulta anios_disponibles(const std::string& rfc) {
    return {"SELECT DISTINCT STRFTIME('%Y', fecha) AS anio "
            "FROM cfdi "
            "WHERE estatus = 'Vigente' "
            "AND (rfc_emisor = ?1 OR rfc_receptor = ?1) "
            "AND fecha IS NOT NULL AND fecha != '' "
            "AND STRFTIME('%Y', fecha) IS NOT NULL "
            "ORDER BY anio DESC",
            {rfc}};
}

// Credit notes netted with a negative sign into every value; twelve columns.
inline Consulta diot(const std::string& rfc, const std::string& periodo) {
    // Adds one field of the transferred IVA lines whose rate meets `tasa`; retentions are left to
    // their own column in the statement.
    auto clase = [](const char* tasa, const char* valor, const char* alias) {
        return std::string(" SUM(CASE WHEN i.tipo = 'IVA' AND i.traslado_retencion = 'Traslado' AND ") + tasa +
               " THEN i." + valor + " ELSE 0 END) AS " + alias;
    };
    // Rounds once, after adding the whole supplier: 10.4 and 10.4 give 21, where rounding each
    // first would give 20. The cast makes the storage class INTEGER, which the comparison also
    // checks.
    auto suma = [](const std::string& valor, const char* alias) {
        return " CAST(ROUND(SUM(" + valor + " * factor)) AS INTEGER) AS " + alias;
    };
    // The bands do not overlap: a rate of 0.15 falls in `T16` and one of 0.07 in `T8`. A rate of 0
    // or NULL falls in none of them.
    const char* T16 = "i.tasa >= 0.15";
    const char* T8 = "i.tasa >= 0.07 AND i.tasa < 0.15";
    const char* T0 = "i.tasa < 0.07 AND i.tasa > 0";
    // `COUNT(i.uuid_cfdi)` skips NULL, so a CFDI without tax lines has `lineas` 0 instead of 1.
    // Such a CFDI, or one whose three IVA sums add up to 0, puts its whole subtotal in
    // `iva_exento`. The outer stage groups by RFC alone, so a supplier written under several names
    // stays on one line, under the greatest of them.
    return {"WITH por_cfdi AS ("
            " SELECT c.rfc_emisor, c.nombre_emisor, c.total, c.subtotal, " + FACTOR + " AS factor,"
            " COUNT(i.uuid_cfdi) AS lineas," +
                clase(T16, "importe", "iva_16") + "," + clase(T8, "importe", "iva_8") + "," +
                clase(T0, "importe", "iva_0") + "," +
                " SUM(CASE WHEN i.tipo = 'IVA' AND i.traslado_retencion = 'Retencion' THEN i.importe ELSE 0 END)"
                " AS iva_ret," +
                clase(T16, "base_impuesto", "base_16") + "," + clase(T8, "base_impuesto", "base_8") + "," +
                clase(T0, "base_impuesto", "base_0") +
                " FROM cfdi c LEFT JOIN impuesto_cfdi i ON i.uuid_cfdi = c.uuid"
                " WHERE c.rfc_receptor = ?1"
                " AND c.estatus = 'Vigente'"
                " AND c.tipo NOT IN ('Nomina', 'Pago')"
                " AND STRFTIME('%Y-%m', c.fecha) = ?2"
                " GROUP BY c.rowid)"
                " SELECT rfc_emisor, MAX(nombre_emisor) AS nombre, COUNT(*) AS num_cfdi," +
                suma("total", "total_ops") + "," + suma("iva_16", "iva_16") + "," + suma("iva_8", "iva_8") + "," +
                suma("iva_0", "iva_0") + "," + suma("iva_ret", "iva_ret") + "," +
                suma("(CASE WHEN lineas = 0 OR (iva_16 + iva_8 + iva_0) = 0 THEN subtotal ELSE 0 END)",
                     "iva_exento") +
                "," + suma("base_16", "base_16") + "," + suma("base_8", "base_8") + "," + suma("base_0", "base_0") +
                " FROM por_cfdi"
                " GROUP BY rfc_emisor"
                " ORDER BY nombre",
            {rfc, periodo}};
}

// Each filter is optional and an empty argument drops its condition. The placeholders are plain
// `?`, numbered by their position, so each push must follow the order of the text; the RFC is
// pushed twice because it fills two of them.
inline Consulta canceladas(const std::string& rfc, const std::string& inicio, const std::string& fin) {
    Consulta q;
    std::string where = "c.estatus = 'Cancelado'";
    if (!rfc.empty()) {
        where += " AND (c.rfc_emisor = ? OR c.rfc_receptor = ?)";
        q.parametros.push_back(rfc);
        q.parametros.push_back(rfc);
    }
    if (!inicio.empty()) {
        where += " AND c.fecha >= ?";
        q.parametros.push_back(inicio);
    }
    // The upper bound is inclusive and is bound after passing through `fin_de_dia`, while the
    // lower one is bound as received.
    if (!fin.empty()) {
        where += " AND c.fecha <= ?";
        q.parametros.push_back(fin_de_dia(fin));
    }
    q.sql = "SELECT c.uuid, c.fecha, c.tipo, COALESCE(c.serie,''), COALESCE(c.folio,''), c.rfc_emisor,"
            " c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.subtotal, c.total, c.moneda,"
            " COALESCE(c.metodo_pago,'')"
            " FROM cfdi c WHERE " + where + " ORDER BY c.fecha DESC";
    return q;
}

// Takes payments only from payment CFDIs that are Vigente. For a total of 1000 with payments of
// 300 leaving 700 and then 200 leaving 500, it gives 500 paid, a balance of 500 and 2 payments; if
// the second payment's CFDI is cancelled, it gives 300, 700 and 1.
inline Consulta conciliacion_ppd(const std::string& rfc, const std::string& anio) {
    Consulta q;
    std::string where = "c.estatus = 'Vigente' AND c.tipo = 'Ingreso' AND c.metodo_pago = 'PPD'";
    if (!rfc.empty()) {
        where += " AND (c.rfc_emisor = ? OR c.rfc_receptor = ?)";
        q.parametros.push_back(rfc);
        q.parametros.push_back(rfc);
    }
    if (!anio.empty()) {
        where += " AND strftime('%Y', c.fecha) = ?";
        q.parametros.push_back(anio);
    }
    // The EXISTS test belongs to the ON clause: in WHERE it would drop invoices without a valid
    // payment, which must appear with 0 paid and their full total as balance. The balance comes
    // from the latest payment by date, then by instalment number, and is not computed from the
    // sum.
    q.sql = "SELECT c.uuid, c.fecha, COALESCE(c.serie,''), COALESCE(c.folio,''), c.rfc_emisor, c.nombre_emisor,"
            " c.rfc_receptor, c.nombre_receptor, c.total, c.moneda,"
            " COALESCE(SUM(pd.imp_pagado), 0) AS total_pagado,"
            " COALESCE((SELECT pd2.imp_saldo_insoluto FROM pago_documento pd2"
            " JOIN cfdi cp2 ON cp2.uuid = pd2.uuid_cfdi_pago AND cp2.estatus = 'Vigente'"
            " WHERE pd2.uuid_doc = c.uuid"
            " ORDER BY pd2.fecha_pago DESC, pd2.num_parcialidad DESC LIMIT 1), c.total) AS saldo_insoluto,"
            " COUNT(pd.id) AS num_pagos,"
            " COALESCE(MAX(pd.fecha_pago), '') AS ultimo_pago"
            " FROM cfdi c"
            " LEFT JOIN pago_documento pd ON pd.uuid_doc = c.uuid"
            " AND EXISTS (SELECT 1 FROM cfdi cp WHERE cp.uuid = pd.uuid_cfdi_pago AND cp.estatus = 'Vigente')"
            " WHERE " + where +
            " GROUP BY c.uuid ORDER BY c.fecha DESC";
    return q;
}

// `texto` starts with AND, so it must follow an existing condition, in a statement that aliases
// `cfdi` as `c`. Its parameters are numbered, which lets one statement repeat the text and still
// bind each value once.
struct FiltroAnterior {
    std::string texto;
    std::vector<std::string> parametros;
};

inline FiltroAnterior filtro(const std::string& rfc, const std::string& anio) {
    FiltroAnterior f;
    if (!rfc.empty()) {
        f.texto += " AND (c.rfc_emisor = ?1 OR c.rfc_receptor = ?1)";
        f.parametros.push_back(rfc);
    }
    if (!anio.empty()) {
        // The number is taken before the push: the year is `?2` after an RFC and `?1` without one.
        f.texto += " AND strftime('%Y', c.fecha) = ?" + std::to_string(f.parametros.size() + 1);
        f.parametros.push_back(anio);
    }
    return f;
}

// The inner join leaves out CFDIs without concepts. Ordering by `con.id` last fixes the order of
// the concepts within a CFDI, which matters because `diferencia` compares rows by position.
inline Consulta conceptos_detalle(const std::string& rfc, const std::string& anio) {
    auto f = filtro(rfc, anio);
    return {"SELECT c.uuid, c.fecha, c.tipo, c.estatus, COALESCE(c.serie,''), COALESCE(c.folio,''),"
            " c.rfc_emisor, c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.moneda, c.tipo_cambio,"
            " con.clave_prod_serv, con.descripcion, con.cantidad, con.clave_unidad, COALESCE(con.unidad,''),"
            " con.valor_unitario, con.importe, con.descuento"
            " FROM concepto_cfdi con"
            " JOIN cfdi c ON c.uuid = con.uuid_cfdi"
            " WHERE c.estatus = 'Vigente'" + f.texto +
                " ORDER BY c.fecha DESC, c.uuid, con.id",
            f.parametros};
}

// The sort keys end at the kind of tax and its direction. Two lines equal in both, such as
// transferred IVA at two rates, are told apart by no key, so their order follows the way SQLite
// runs the statement.
inline Consulta impuestos_detalle(const std::string& rfc, const std::string& anio) {
    auto f = filtro(rfc, anio);
    return {"SELECT c.uuid, c.fecha, c.tipo, c.estatus, c.rfc_emisor, c.nombre_emisor, c.rfc_receptor,"
            " c.nombre_receptor, c.subtotal, c.total, c.moneda,"
            " i.tipo, i.traslado_retencion, i.tasa, i.base_impuesto, i.importe"
            " FROM impuesto_cfdi i"
            " JOIN cfdi c ON c.uuid = i.uuid_cfdi"
            " WHERE c.estatus = 'Vigente'" + f.texto +
                " ORDER BY c.fecha DESC, c.uuid, i.tipo, i.traslado_retencion",
            f.parametros};
}

// Two halves, perceptions and deductions, each with the filter's text, so `?1` and `?2` appear in
// both but are bound once. UNION ALL keeps identical lines, which UNION would merge.
inline Consulta nomina_desglosada(const std::string& rfc, const std::string& anio) {
    auto f = filtro(rfc, anio);
    // Shared so that both halves have the same nine leading columns; the category is therefore
    // column 10 and its type column 11. The final ORDER BY goes by those positions, so a column
    // added here shifts them. Descending order on column 10 puts Percepcion before Deduccion.
    const std::string comunes =
        "SELECT c.uuid, c.fecha, c.rfc_emisor, c.nombre_receptor, c.rfc_receptor, n.curp_trabajador,"
        " n.fecha_pago, n.tipo_nomina, n.version_nomina,";
    return {comunes +
                " 'Percepcion' AS categoria, p.tipo_percepcion, p.concepto, p.importe_gravado, p.importe_exento,"
                " 0.0 AS importe"
                " FROM nomina_percepcion p"
                " JOIN cfdi c ON c.uuid = p.uuid_cfdi"
                " JOIN nomina_cfdi n ON n.uuid_cfdi = p.uuid_cfdi"
                " WHERE c.estatus = 'Vigente'" + f.texto +
                " UNION ALL " + comunes +
                " 'Deduccion' AS categoria, d.tipo_deduccion, d.concepto, 0.0, 0.0, d.importe"
                " FROM nomina_deduccion d"
                " JOIN cfdi c ON c.uuid = d.uuid_cfdi"
                " JOIN nomina_cfdi n ON n.uuid_cfdi = d.uuid_cfdi"
                " WHERE c.estatus = 'Vigente'" + f.texto +
                " ORDER BY 2 DESC, 1, 10 DESC, 11",
            f.parametros};
}

// The left join keeps payroll CFDIs that have no `nomina_cfdi` row: their payment date falls back
// to `fecha`, texts to empty and amounts to 0, while `neto` still comes from the CFDI. Unlike the
// builders that use `filtro`, both conditions stay in place for empty arguments.
inline Consulta nomina(const std::string& rfc, const std::string& anio) {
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
            "WHERE c.tipo = 'Nomina' AND c.estatus = 'Vigente' AND (c.rfc_emisor = ?1 OR c.rfc_receptor = ?1) "
            "AND STRFTIME('%Y', c.fecha) = ?2 "
            "ORDER BY c.fecha DESC",
            {rfc, anio}};
}

// One value as the statement gave it: its storage class and its exact bytes (a REAL by its bit
// pattern, so that two sums differing in the last bit differ here too).
struct Valor {
    // The default is a NULL with no bytes. An empty text has no bytes either, and only `tipo`
    // tells the two apart.
    int tipo = SQLITE_NULL;
    std::string bytes;
    // Compares both members, so an INTEGER 1 and a REAL 1.0 differ although their bytes are the
    // same.
    bool operator==(const Valor&) const = default;
};
using Fila = std::vector<Valor>;

// Runs a statement to its end and copies every row. No value means failure, with the reason in
// `error`; a statement that finds nothing gives an empty vector instead.
inline std::optional<std::vector<Fila>> filas_de(sqlite3* db, const Consulta& q, std::string& error) {
    auto st = Sentencia::preparar(db, q.sql);
    if (!st) {
        error = st.error();
        return std::nullopt;
    }
    // SQLite numbers parameters from 1, hence the shift from the vector's index.
    for (std::size_t i = 0; i < q.parametros.size(); ++i) (void)st->vincular(static_cast<int>(i + 1), q.parametros[i]);
    std::vector<Fila> filas;
    for (;;) {
        // Three outcomes: no value is an error, false is the end of the rows, true is a row to
        // read.
        auto hay = st->paso();
        if (!hay) {
            error = hay.error();
            return std::nullopt;
        }
        if (!*hay) break;
        Fila f;
        const int n = sqlite3_column_count(st->get());
        for (int c = 0; c < n; ++c) {
            Valor v;
            // Read before the values, because SQLite's answer about the type is no longer
            // meaningful once a column has been converted.
            v.tipo = sqlite3_column_type(st->get(), c);
            if (v.tipo == SQLITE_FLOAT || v.tipo == SQLITE_INTEGER) {
                // Numbers are stored in both forms, the double first and the 64-bit integer after
                // it, 16 bytes in all. The double keeps a REAL's last bit; the integer keeps
                // digits a double would lose above 2^53, and is the half `entero_de` reads.
                double d = sqlite3_column_double(st->get(), c);
                sqlite3_int64 e = sqlite3_column_int64(st->get(), c);
                v.bytes.assign(reinterpret_cast<const char*>(&d), sizeof d);
                v.bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
            } else if (v.tipo != SQLITE_NULL) {
                // The text is asked for before its length, so that the length is that of the
                // converted text. SQLite's pointer lasts only until the next step or conversion,
                // so the bytes are copied at once.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st->get(), c));
                v.bytes.assign(t, static_cast<std::size_t>(sqlite3_column_bytes(st->get(), c)));
            }
            f.push_back(std::move(v));
        }
        filas.push_back(std::move(f));
    }
    return filas;
}

// The rows of an old statement as the old schema gave them: planned without the RFC-and-date
// indexes, which are dropped for the while and given back by the rollback.
inline std::optional<std::vector<Fila>> filas_anteriores(sqlite3* db, const Consulta& q, std::string& error) {
    // Both indexes must exist and the connection must be able to write, or the batch fails and the
    // old statement is not run.
    if (auto r = ejecutar_lote(db, "SAVEPOINT anteriores; DROP INDEX idx_cfdi_emisor_fecha;"
                                   " DROP INDEX idx_cfdi_receptor_fecha;");
        !r) {
        error = r.error();
        return std::nullopt;
    }
    // The result is held until the indexes are back, so the rollback also runs when the statement
    // fails. ROLLBACK TO undoes the drops but leaves the savepoint open, and RELEASE then closes
    // it.
    auto filas = filas_de(db, q, error);
    (void)ejecutar_lote(db, "ROLLBACK TO anteriores; RELEASE anteriores;");
    return filas;
}

// Empty when both statements give the same rows in the same order; otherwise what differs.
inline std::string diferencia(sqlite3* db, const Consulta& nueva, const Consulta& anterior) {
    // The new statement runs first, with all indexes in place. A failure on either side is
    // reported as a difference, so it cannot pass for equal results.
    std::string error;
    auto a = filas_de(db, nueva, error);
    if (!a) return "la nueva falla: " + error;
    auto b = filas_anteriores(db, anterior, error);
    if (!b) return "la anterior falla: " + error;
    // Equal row counts are settled first, because the loops below use one index for both results.
    if (a->size() != b->size())
        return std::to_string(a->size()) + " filas contra " + std::to_string(b->size());
    // A new statement may end in columns of its own, sort keys that no reader takes: the old
    // statement's columns are the ones compared.
    for (std::size_t i = 0; i < a->size(); ++i)
        if ((*a)[i].size() > (*b)[i].size()) (*a)[i].resize((*b)[i].size());
    // Stops at the first differing row but names all its differing columns, counted from 0, as in
    // "fila 3 distinta: columna 1 columna 4". If the new row is shorter, the rows differ by size
    // and the missing columns are not listed.
    for (std::size_t i = 0; i < a->size(); ++i)
        if ((*a)[i] != (*b)[i]) {
            std::string d = "fila " + std::to_string(i) + " distinta:";
            for (std::size_t c = 0; c < (*a)[i].size() && c < (*b)[i].size(); ++c)
                if ((*a)[i][c] != (*b)[i][c]) d += " columna " + std::to_string(c);
            return d;
        }
    return {};
}

// Takes the integer half written by `filas_de`, copied with memcpy because a string's bytes need
// not be aligned for an int64. A NULL has no bytes and gives 0. Meant for numeric columns: only
// the length is checked, not `tipo`.
inline std::int64_t entero_de(const Valor& v) {
    std::int64_t e = 0;
    if (v.bytes.size() == sizeof(double) + sizeof e) std::memcpy(&e, v.bytes.data() + sizeof(double), sizeof e);
    return e;
}

// What the DIOT statement gives against the old one, which netted credit notes into every value.
// Counted: lines, lines of suppliers with credit notes in the month. Empty `error` when the two
// agree: the same suppliers in the same order with the same name, count and net IVA columns; for
// a supplier without credit notes the same values too and no returns; with them no value below
// zero, and the invoices' value less the returns equal to the old netted value give or take the
// rounding of each part.
struct ComparacionDiot {
    // Both counters include the line being checked when a comparison stops, so on an error they
    // tell how far it got.
    int lineas = 0, con_notas = 0;
    std::string error;
};

// Checks line by line and stops at the first disagreement. A statement that fails also comes back
// through `error`, with no lines counted.
inline ComparacionDiot comparar_diot(sqlite3* db, const std::string& rfc, const std::string& periodo) {
    ComparacionDiot r;
    auto nuevas = filas_de(db, consulta_diot(rfc, periodo), r.error);
    if (!nuevas) return r;
    auto viejas = filas_anteriores(db, diot(rfc, periodo), r.error);
    if (!viejas) return r;
    std::vector<std::string> con_notas;
    {
        // Lists the suppliers with a valid Egreso in the month, straight from the table and not
        // from either statement, so that the choice of rules below does not depend on the results
        // under test.
        auto st = Sentencia::preparar(db,
                                      "SELECT DISTINCT rfc_emisor FROM cfdi WHERE rfc_receptor = ?1"
                                      " AND tipo = 'Egreso' AND estatus = 'Vigente' AND STRFTIME('%Y-%m', fecha) = ?2");
        (void)st->vincular(1, rfc);
        (void)st->vincular(2, periodo);
        while (*st->paso()) con_notas.push_back(*st->texto(0));
    }
    // Records the message and returns a copy of `r`, so every check can leave the function in one
    // expression.
    auto fallo = [&](std::size_t i, const std::string& que) {
        r.error = rfc + " " + periodo + " línea " + std::to_string(i) + ": " + que;
        return r;
    };
    if (nuevas->size() != viejas->size()) return fallo(0, "otro número de líneas");
    for (std::size_t i = 0; i < nuevas->size(); ++i) {
        const Fila& n = (*nuevas)[i];
        const Fila& v = (*viejas)[i];
        // Must come before the fixed column numbers used below, which would otherwise read past
        // the end of a row.
        if (n.size() != 14 || v.size() != 12) return fallo(i, "otras columnas");
        ++r.lineas;
        // Supplier, name, count and the four IVA amounts, equal in type and bytes whether or not
        // there are credit notes.
        for (int c : {0, 1, 2, 4, 5, 6, 7})
            if (n[c] != v[c]) return fallo(i, "columna " + std::to_string(c));
        // Column 0 is the supplier's RFC as text, so its raw bytes can be compared with the list
        // directly.
        const bool notas = std::find(con_notas.begin(), con_notas.end(), n[0].bytes) != con_notas.end();
        if (!notas) {
            // Total, exempt amount and the three bases: with nothing to net, the old values must
            // come out unchanged.
            for (int c : {3, 8, 9, 10, 11})
                if (n[c] != v[c]) return fallo(i, "columna " + std::to_string(c) + " sin notas de crédito");
            if (entero_de(n[12]) != 0 || entero_de(n[13]) != 0) return fallo(i, "devoluciones sin notas de crédito");
            continue;
        }
        ++r.con_notas;
        for (int c : {3, 8, 9, 10, 11, 12, 13})
            if (entero_de(n[c]) < 0) return fallo(i, "columna " + std::to_string(c) + " negativa");
        // Pairs the 16 base with returns column 12 and the 8 base with column 13. Three separate
        // roundings can put whole numbers 1 apart: invoices of 100.5 and a note of 20.4 give 101 -
        // 20 = 81, while the old net of 80.1 gives 80.
        for (auto [base, dev] : {std::pair{9, 12}, std::pair{10, 13}})
            if (std::llabs(entero_de(n[base]) - entero_de(n[dev]) - entero_de(v[base])) > 1)
                return fallo(i, "base " + std::to_string(base) + " menos devoluciones");
        // Only a lower limit: the old total had the notes subtracted, so the total of the invoices
        // alone cannot be below it.
        if (entero_de(n[3]) < entero_de(v[3])) return fallo(i, "total de facturas menor que el neto");
    }
    return r;
}

}  // namespace corvan::anteriores
