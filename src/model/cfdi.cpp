#include "model/cfdi.h"

namespace corvan {

namespace {

// Every record is read by the one generic reader; only the field list is the record's own.
template <class T, std::size_t N>
Res<T> leer_como(const json& v, std::string_view nombre, T& r, const CampoLector (&campos)[N]) {
    if (auto e = leer_registro(v, nombre, campos)) return fallo(std::move(*e));
    return std::move(r);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void ImpuestoCfdi::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "tipo", tipo);
    campo(w, "traslado_retencion", traslado_retencion);
    campo(w, "tasa", tasa);
    campo(w, "importe", importe);
    campo(w, "base_impuesto", base_impuesto);
    w.cerrar_objeto();
}

Res<ImpuestoCfdi> ImpuestoCfdi::deserialize(const json& v) {
    ImpuestoCfdi r;
    const CampoLector campos[] = {
        campo_lector("tipo", r.tipo),
        campo_lector("traslado_retencion", r.traslado_retencion),
        campo_lector("tasa", r.tasa),
        campo_lector("importe", r.importe),
        campo_lector("base_impuesto", r.base_impuesto),
    };
    return leer_como(v, "ImpuestoCfdi", r, campos);
}

// ---------------------------------------------------------------------------------------------

void ConceptoCfdi::serialize(EscritorJson& w) const {
    w.abrir_objeto();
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

Res<ConceptoCfdi> ConceptoCfdi::deserialize(const json& v) {
    ConceptoCfdi r;
    const CampoLector campos[] = {
        campo_lector("clave_prod_serv", r.clave_prod_serv),
        campo_lector("descripcion", r.descripcion),
        campo_lector("cantidad", r.cantidad),
        campo_lector("clave_unidad", r.clave_unidad),
        campo_lector("unidad", r.unidad),
        campo_lector("valor_unitario", r.valor_unitario),
        campo_lector("importe", r.importe),
        campo_lector("descuento", r.descuento),
    };
    return leer_como(v, "ConceptoCfdi", r, campos);
}

// ---------------------------------------------------------------------------------------------

void NominaPercepcion::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "tipo_percepcion", tipo_percepcion);
    campo(w, "concepto", concepto);
    campo(w, "importe_gravado", importe_gravado);
    campo(w, "importe_exento", importe_exento);
    w.cerrar_objeto();
}

Res<NominaPercepcion> NominaPercepcion::deserialize(const json& v) {
    NominaPercepcion r;
    const CampoLector campos[] = {
        campo_lector("tipo_percepcion", r.tipo_percepcion),
        campo_lector("concepto", r.concepto),
        campo_lector("importe_gravado", r.importe_gravado),
        campo_lector("importe_exento", r.importe_exento),
    };
    return leer_como(v, "NominaPercepcion", r, campos);
}

void NominaDeduccion::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "tipo_deduccion", tipo_deduccion);
    campo(w, "concepto", concepto);
    campo(w, "importe", importe);
    w.cerrar_objeto();
}

Res<NominaDeduccion> NominaDeduccion::deserialize(const json& v) {
    NominaDeduccion r;
    const CampoLector campos[] = {
        campo_lector("tipo_deduccion", r.tipo_deduccion),
        campo_lector("concepto", r.concepto),
        campo_lector("importe", r.importe),
    };
    return leer_como(v, "NominaDeduccion", r, campos);
}

void NominaCfdi::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "version_nomina", version_nomina);
    campo(w, "tipo_nomina", tipo_nomina);
    campo(w, "fecha_pago", fecha_pago);
    campo(w, "fecha_inicial_pago", fecha_inicial_pago);
    campo(w, "fecha_final_pago", fecha_final_pago);
    campo(w, "num_dias_pagados", num_dias_pagados);
    campo(w, "total_percepciones", total_percepciones);
    campo(w, "total_deducciones", total_deducciones);
    campo(w, "total_otros_pagos", total_otros_pagos);
    campo(w, "rfc_patron", rfc_patron);
    campo(w, "curp_trabajador", curp_trabajador);
    campo(w, "num_seguridad_social", num_seguridad_social);
    campo(w, "tipo_contrato", tipo_contrato);
    campo(w, "tipo_jornada", tipo_jornada);
    campo(w, "salario_base", salario_base);
    campo(w, "salario_diario_integrado", salario_diario_integrado);
    campo(w, "percepciones", percepciones);
    campo(w, "deducciones", deducciones);
    w.cerrar_objeto();
}

Res<NominaCfdi> NominaCfdi::deserialize(const json& v) {
    NominaCfdi r;
    const CampoLector campos[] = {
        campo_lector("version_nomina", r.version_nomina),
        campo_lector("tipo_nomina", r.tipo_nomina),
        campo_lector("fecha_pago", r.fecha_pago),
        campo_lector("fecha_inicial_pago", r.fecha_inicial_pago),
        campo_lector("fecha_final_pago", r.fecha_final_pago),
        campo_lector("num_dias_pagados", r.num_dias_pagados),
        campo_lector("total_percepciones", r.total_percepciones),
        campo_lector("total_deducciones", r.total_deducciones),
        campo_lector("total_otros_pagos", r.total_otros_pagos),
        campo_lector("rfc_patron", r.rfc_patron),
        campo_lector("curp_trabajador", r.curp_trabajador),
        campo_lector("num_seguridad_social", r.num_seguridad_social),
        campo_lector("tipo_contrato", r.tipo_contrato),
        campo_lector("tipo_jornada", r.tipo_jornada),
        campo_lector("salario_base", r.salario_base),
        campo_lector("salario_diario_integrado", r.salario_diario_integrado),
        campo_lector("percepciones", r.percepciones),
        campo_lector("deducciones", r.deducciones),
    };
    return leer_como(v, "NominaCfdi", r, campos);
}

// ---------------------------------------------------------------------------------------------

void PagoDocRelacionado::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid_doc", uuid_doc);
    campo(w, "num_parcialidad", num_parcialidad);
    campo(w, "imp_saldo_ant", imp_saldo_ant);
    campo(w, "imp_pagado", imp_pagado);
    campo(w, "imp_saldo_insoluto", imp_saldo_insoluto);
    campo(w, "moneda_dr", moneda_dr);
    campo(w, "fecha_pago", fecha_pago);
    w.cerrar_objeto();
}

Res<PagoDocRelacionado> PagoDocRelacionado::deserialize(const json& v) {
    PagoDocRelacionado r;
    const CampoLector campos[] = {
        campo_lector("uuid_doc", r.uuid_doc),
        campo_lector("num_parcialidad", r.num_parcialidad),
        campo_lector("imp_saldo_ant", r.imp_saldo_ant),
        campo_lector("imp_pagado", r.imp_pagado),
        campo_lector("imp_saldo_insoluto", r.imp_saldo_insoluto),
        campo_lector("moneda_dr", r.moneda_dr),
        campo_lector("fecha_pago", r.fecha_pago),
    };
    return leer_como(v, "PagoDocRelacionado", r, campos);
}

// ---------------------------------------------------------------------------------------------

void Cfdi::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid", uuid);
    campo(w, "version", version);
    campo(w, "tipo", tipo);
    campo(w, "estatus", estatus);
    campo(w, "serie", serie);
    campo(w, "folio", folio);
    campo(w, "fecha", fecha);
    campo(w, "fecha_timbrado", fecha_timbrado);
    campo(w, "sello_cfd", sello_cfd);
    campo(w, "no_certificado_sat", no_certificado_sat);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "nombre_emisor", nombre_emisor);
    campo(w, "lugar_expedicion", lugar_expedicion);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "uso_cfdi", uso_cfdi);
    campo(w, "subtotal", subtotal);
    campo(w, "descuento", descuento);
    campo(w, "total", total);
    campo(w, "moneda", moneda);
    campo(w, "tipo_cambio", tipo_cambio);
    campo(w, "metodo_pago", metodo_pago);
    campo(w, "forma_pago", forma_pago);
    campo(w, "condiciones_pago", condiciones_pago);
    campo(w, "impuestos", impuestos);
    campo(w, "conceptos", conceptos);
    campo(w, "nomina", nomina);
    campo(w, "pagos", pagos);
    w.cerrar_objeto();
}

Res<Cfdi> Cfdi::deserialize(const json& v) {
    Cfdi r;
    const CampoLector campos[] = {
        campo_lector("uuid", r.uuid),
        campo_lector("version", r.version),
        campo_lector("tipo", r.tipo),
        campo_lector("estatus", r.estatus),
        campo_lector("serie", r.serie),
        campo_lector("folio", r.folio),
        campo_lector("fecha", r.fecha),
        campo_lector("fecha_timbrado", r.fecha_timbrado),
        campo_lector("sello_cfd", r.sello_cfd),
        campo_lector("no_certificado_sat", r.no_certificado_sat),
        campo_lector("rfc_emisor", r.rfc_emisor),
        campo_lector("nombre_emisor", r.nombre_emisor),
        campo_lector("lugar_expedicion", r.lugar_expedicion),
        campo_lector("rfc_receptor", r.rfc_receptor),
        campo_lector("nombre_receptor", r.nombre_receptor),
        campo_lector("uso_cfdi", r.uso_cfdi),
        campo_lector("subtotal", r.subtotal),
        campo_lector("descuento", r.descuento),
        campo_lector("total", r.total),
        campo_lector("moneda", r.moneda),
        campo_lector("tipo_cambio", r.tipo_cambio),
        campo_lector("metodo_pago", r.metodo_pago),
        campo_lector("forma_pago", r.forma_pago),
        campo_lector("condiciones_pago", r.condiciones_pago),
        campo_lector("impuestos", r.impuestos),
        campo_lector("conceptos", r.conceptos),
        campo_lector("nomina", r.nomina),
        campo_lector("pagos", r.pagos),
    };
    return leer_como(v, "Cfdi", r, campos);
}

std::string serializar_cfdi(const Cfdi& c) {
    // A CFDI with its parts runs to a few kilobytes; one reservation avoids most regrowth.
    EscritorJson w(2048);
    c.serialize(w);
    return std::move(w).str();
}

}  // namespace corvan
