// The detail rows behind the Excel exports: line items, tax lines, payroll perceptions and
// deductions of the valid CFDIs, optionally of one RFC and one year.
#include "commands/exportar.h"

#include "commands/comandos.h"
#include "commands/consulta_filas.h"
#include "model/filas_reportes.h"

namespace corvan {

FiltroExportacion filtro_exportacion(const std::string& rfc, const std::string& anio) {
    FiltroExportacion f;
    if (!rfc.empty()) {
        f.texto += " AND (c.rfc_emisor = ?1 OR c.rfc_receptor = ?1)";
        f.parametros.push_back(rfc);
    }
    if (!anio.empty()) {
        f.texto += " AND strftime('%Y', c.fecha) = ?" + std::to_string(f.parametros.size() + 1);
        f.parametros.push_back(anio);
    }
    return f;
}

namespace comandos {

namespace {

std::string sql_conceptos(const std::string& filtro) {
    return "SELECT c.uuid, c.fecha, c.tipo, c.estatus, COALESCE(c.serie,''), COALESCE(c.folio,''),"
           " c.rfc_emisor, c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.moneda, c.tipo_cambio,"
           " con.clave_prod_serv, con.descripcion, con.cantidad, con.clave_unidad, COALESCE(con.unidad,''),"
           " con.valor_unitario, con.importe, con.descuento"
           " FROM concepto_cfdi con"
           " JOIN cfdi c ON c.uuid = con.uuid_cfdi"
           " WHERE c.estatus = 'Vigente'" + filtro +
           " ORDER BY c.fecha DESC, c.uuid, con.id";
}

std::string sql_impuestos(const std::string& filtro) {
    return "SELECT c.uuid, c.fecha, c.tipo, c.estatus, c.rfc_emisor, c.nombre_emisor, c.rfc_receptor,"
           " c.nombre_receptor, c.subtotal, c.total, c.moneda,"
           " i.tipo, i.traslado_retencion, i.tasa, i.base_impuesto, i.importe"
           " FROM impuesto_cfdi i"
           " JOIN cfdi c ON c.uuid = i.uuid_cfdi"
           " WHERE c.estatus = 'Vigente'" + filtro +
           " ORDER BY c.fecha DESC, c.uuid, i.tipo, i.traslado_retencion";
}

// Both halves carry the same filter text, so ?1 and ?2 mean the same values in each and the
// parameters are bound once.
std::string sql_nomina(const std::string& filtro) {
    const std::string comunes =
        "SELECT c.uuid, c.fecha, c.rfc_emisor, c.nombre_receptor, c.rfc_receptor, n.curp_trabajador,"
        " n.fecha_pago, n.tipo_nomina, n.version_nomina,";
    return comunes +
           " 'Percepcion' AS categoria, p.tipo_percepcion, p.concepto, p.importe_gravado, p.importe_exento,"
           " 0.0 AS importe"
           " FROM nomina_percepcion p"
           " JOIN cfdi c ON c.uuid = p.uuid_cfdi"
           " JOIN nomina_cfdi n ON n.uuid_cfdi = p.uuid_cfdi"
           " WHERE c.estatus = 'Vigente'" + filtro +
           " UNION ALL " + comunes +
           " 'Deduccion' AS categoria, d.tipo_deduccion, d.concepto, 0.0, 0.0, d.importe"
           " FROM nomina_deduccion d"
           " JOIN cfdi c ON c.uuid = d.uuid_cfdi"
           " JOIN nomina_cfdi n ON n.uuid_cfdi = d.uuid_cfdi"
           " WHERE c.estatus = 'Vigente'" + filtro +
           " ORDER BY 2 DESC, 1, 10 DESC, 11";
}

template <class Fila, class LeerFila>
Res<std::vector<Fila>> detalle(EstadoApp& e, const std::string& rfc, const std::string& anio,
                               std::string (*sql)(const std::string&), LeerFila&& leer) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const FiltroExportacion f = filtro_exportacion(rfc, anio);
    return consultar_filas<Fila>(g->db(), sql(f.texto), f.parametros, std::forward<LeerFila>(leer));
}

Res<ConceptoDetalle> leer_concepto(Sentencia& st) {
    ConceptoDetalle d;
    if (auto r = leer_columnas(st, d.uuid, d.fecha, d.tipo_cfdi, d.estatus, d.serie, d.folio, d.rfc_emisor,
                               d.nombre_emisor, d.rfc_receptor, d.nombre_receptor, d.moneda, d.tipo_cambio,
                               d.clave_prod_serv, d.descripcion, d.cantidad, d.clave_unidad, d.unidad,
                               d.valor_unitario, d.importe, d.descuento);
        !r)
        return fallo(std::move(r.error()));
    return d;
}

Res<ImpuestoDetalle> leer_impuesto(Sentencia& st) {
    ImpuestoDetalle d;
    if (auto r = leer_columnas(st, d.uuid, d.fecha, d.tipo_cfdi, d.estatus, d.rfc_emisor, d.nombre_emisor,
                               d.rfc_receptor, d.nombre_receptor, d.subtotal, d.total, d.moneda, d.tipo_impuesto,
                               d.traslado_retencion, d.tasa, d.base_impuesto, d.importe);
        !r)
        return fallo(std::move(r.error()));
    return d;
}

Res<NominaDesglosada> leer_nomina(Sentencia& st) {
    NominaDesglosada d;
    if (auto r = leer_columnas(st, d.uuid, d.fecha, d.rfc_emisor, d.nombre_receptor, d.rfc_receptor,
                               d.curp_trabajador, d.fecha_pago, d.tipo_nomina, d.version_nomina, d.categoria,
                               d.tipo_concepto, d.concepto, d.importe_gravado, d.importe_exento, d.importe);
        !r)
        return fallo(std::move(r.error()));
    return d;
}

}  // namespace

void obtener_conceptos_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, detalle<ConceptoDetalle>(*estado, rfc, anio, sql_conceptos, leer_concepto));
}

void obtener_impuestos_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, detalle<ImpuestoDetalle>(*estado, rfc, anio, sql_impuestos, leer_impuesto));
}

void obtener_nomina_desglosada(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, detalle<NominaDesglosada>(*estado, rfc, anio, sql_nomina, leer_nomina));
}

}  // namespace comandos
}  // namespace corvan
