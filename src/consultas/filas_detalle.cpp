// The detail rows behind the Excel exports, read column by column from the result rows of their
// statements in consultas_reportes.
#include "consultas/filas_detalle.h"

#include "consultas/consulta_filas.h"

namespace corvan {

// The fields are passed without column names, so their order is the only tie to the SELECT list: a
// column added or moved there has to be added or moved here too. Two swapped texts would still
// compile and read without an error.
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

// Reads the row the statement stands on and never steps it, so the caller must have had true from
// paso() first.
Res<ImpuestoDetalle> leer_impuesto(Sentencia& st) {
    ImpuestoDetalle d;
    if (auto r = leer_columnas(st, d.uuid, d.fecha, d.tipo_cfdi, d.estatus, d.rfc_emisor, d.nombre_emisor,
                               d.rfc_receptor, d.nombre_receptor, d.subtotal, d.total, d.moneda, d.tipo_impuesto,
                               d.traslado_retencion, d.tasa, d.base_impuesto, d.importe);
        !r)
        return fallo(std::move(r.error()));
    return d;
}

// Here the receiver's name comes before its RFC, the reverse of the other two readers.
Res<NominaDesglosada> leer_nomina(Sentencia& st) {
    NominaDesglosada d;
    if (auto r = leer_columnas(st, d.uuid, d.fecha, d.rfc_emisor, d.nombre_receptor, d.rfc_receptor,
                               d.curp_trabajador, d.fecha_pago, d.tipo_nomina, d.version_nomina, d.categoria,
                               d.tipo_concepto, d.concepto, d.importe_gravado, d.importe_exento, d.importe);
        !r)
        return fallo(std::move(r.error()));
    // Reached only once every column was read; a failed one returns its error, never a half-filled
    // row.
    return d;
}

}  // namespace corvan
