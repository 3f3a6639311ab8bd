// The detail rows behind the Excel exports: line items, tax lines, payroll perceptions and
// deductions of the valid CFDIs, optionally of one RFC and one year.
#include "commands/comandos.h"
#include "commands/consulta_filas.h"
#include "commands/consultas_reportes.h"
#include "commands/filas_detalle.h"

namespace corvan {

namespace comandos {

namespace {

template <class Fila, class LeerFila>
Res<std::vector<Fila>> detalle(EstadoApp& e, const std::string& rfc, const std::string& anio,
                               Consulta (*consulta)(const std::string&, const std::string&), LeerFila&& leer) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta(rfc, anio);
    return consultar_filas<Fila>(g->db(), q.sql, q.parametros, std::forward<LeerFila>(leer));
}

}  // namespace

}  // namespace comandos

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

namespace comandos {

void obtener_conceptos_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, detalle<ConceptoDetalle>(*estado, rfc, anio, consulta_conceptos_detalle, leer_concepto));
}

void obtener_impuestos_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, detalle<ImpuestoDetalle>(*estado, rfc, anio, consulta_impuestos_detalle, leer_impuesto));
}

void obtener_nomina_desglosada(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, detalle<NominaDesglosada>(*estado, rfc, anio, consulta_nomina_desglosada, leer_nomina));
}

}  // namespace comandos
}  // namespace corvan
