/*
 * Writes report rows as JSON objects, one campo call per member, between an opening and a closing
 * call on the caller's writer. The rows are only read: nothing is computed, converted or checked,
 * so derived values must be in place before serialize runs. Each key order repeats the order of
 * campos() in the row's struct, so a new member has to be added to both lists. The keys are
 * literals, and renaming a member leaves its key as it was.
 */
#include "model/filas_reportes.h"

namespace corvan {

// iva_neto is written as stored, not worked out from the other amounts, so whoever changes one of
// those must also refresh it.
void ReporteIvaMes::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "mes", mes);
    campo(w, "iva_trasladado", iva_trasladado);
    campo(w, "iva_acreditable", iva_acreditable);
    campo(w, "iva_retenido", iva_retenido);
    campo(w, "isr_retenido", isr_retenido);
    campo(w, "ieps_trasladado", ieps_trasladado);
    campo(w, "ieps_acreditable", ieps_acreditable);
    campo(w, "iva_neto", iva_neto);
    campo(w, "total_ingresos", total_ingresos);
    campo(w, "total_egresos", total_egresos);
    w.cerrar_objeto();
}

// tipo_cambio and descuento travel beside the amounts without being applied to them: importe goes
// out as held.
void ConceptoDetalle::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid", uuid);
    campo(w, "fecha", fecha);
    campo(w, "tipo_cfdi", tipo_cfdi);
    campo(w, "estatus", estatus);
    campo(w, "serie", serie);
    campo(w, "folio", folio);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "nombre_emisor", nombre_emisor);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "moneda", moneda);
    campo(w, "tipo_cambio", tipo_cambio);
    campo(w, "clave_prod_serv", clave_prod_serv);
    campo(w, "descripcion", descripcion);
    campo(w, "cantidad", cantidad);
    campo(w, "clave_unidad", clave_unidad);
    campo(w, "unidad", unidad);
    campo(w, "valor_unitario", valor_unitario);
    campo(w, "importe", importe);
    campo(w, "descuento", descuento);
    w.cerrar_objeto();
}

// subtotal and total belong to the whole CFDI, so they repeat on each of its tax lines. Two lines
// of a CFDI with total 1160 would add up to 2320 if a reader summed that key across rows.
void ImpuestoDetalle::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid", uuid);
    campo(w, "fecha", fecha);
    campo(w, "tipo_cfdi", tipo_cfdi);
    campo(w, "estatus", estatus);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "nombre_emisor", nombre_emisor);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "subtotal", subtotal);
    campo(w, "total", total);
    campo(w, "moneda", moneda);
    campo(w, "tipo_impuesto", tipo_impuesto);
    campo(w, "traslado_retencion", traslado_retencion);
    campo(w, "tasa", tasa);
    campo(w, "base_impuesto", base_impuesto);
    campo(w, "importe", importe);
    w.cerrar_objeto();
}

// nombre_receptor precedes rfc_receptor here, the reverse of the other rows, so take care when
// copying a key block between them.
void NominaDesglosada::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid", uuid);
    campo(w, "fecha", fecha);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "curp_trabajador", curp_trabajador);
    campo(w, "fecha_pago", fecha_pago);
    campo(w, "tipo_nomina", tipo_nomina);
    campo(w, "version_nomina", version_nomina);
    campo(w, "categoria", categoria);
    campo(w, "tipo_concepto", tipo_concepto);
    campo(w, "concepto", concepto);
    campo(w, "importe_gravado", importe_gravado);
    campo(w, "importe_exento", importe_exento);
    campo(w, "importe", importe);
    w.cerrar_objeto();
}

// The document type goes under "tipo", while the concept and tax rows use "tipo_cfdi".
void CfdiCancelado::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid", uuid);
    campo(w, "fecha", fecha);
    campo(w, "tipo", tipo);
    campo(w, "serie", serie);
    campo(w, "folio", folio);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "nombre_emisor", nombre_emisor);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "subtotal", subtotal);
    campo(w, "total", total);
    campo(w, "moneda", moneda);
    campo(w, "metodo_pago", metodo_pago);
    w.cerrar_objeto();
}

// The identifier's key is "uuid_ppd", not "uuid". saldo_insoluto and estado are stored results, so
// a change to total_pagado must be carried into them before this call.
void ConciliacionPpd::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid_ppd", uuid_ppd);
    campo(w, "fecha", fecha);
    campo(w, "serie", serie);
    campo(w, "folio", folio);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "nombre_emisor", nombre_emisor);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "total", total);
    campo(w, "moneda", moneda);
    campo(w, "total_pagado", total_pagado);
    campo(w, "saldo_insoluto", saldo_insoluto);
    campo(w, "num_pagos", num_pagos);
    campo(w, "ultimo_pago", ultimo_pago);
    campo(w, "estado", estado);
    w.cerrar_objeto();
}

}  // namespace corvan
