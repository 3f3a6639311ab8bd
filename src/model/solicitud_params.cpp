/*
 * Reads a download request's parameters from JSON into a typed record. A table ties each key to a
 * member of a local record, leer_registro fills the members through it, and the record is returned
 * only if no error came back.
 */
#include "model/solicitud_params.h"

namespace corvan {

Res<SolicitudParams> SolicitudParams::deserialize(const json& v) {
    SolicitudParams r;
    // Declared order: the array form takes the values in this order and missing required
    // fields are named in it.
    const CampoLector campos[] = {
        campo_lector("rfc", r.rfc),
        campo_lector("es_emitidos", r.es_emitidos),
        campo_lector("folio_uuid", r.folio_uuid),
        campo_lector("fecha_inicio", r.fecha_inicio),
        campo_lector("fecha_fin", r.fecha_fin),
        campo_lector("tipo_solicitud", r.tipo_solicitud),
        campo_lector("rfc_receptores", r.rfc_receptores),
        campo_lector("rfc_emisor", r.rfc_emisor),
        campo_lector("tipo_comprobante", r.tipo_comprobante),
        campo_lector("estado_comprobante", r.estado_comprobante),
        campo_lector("complemento", r.complemento),
        campo_lector("rfc_a_cuenta_terceros", r.rfc_a_cuenta_terceros),
    };
    // A value here means failure: the error is moved out and the half-filled r is dropped.
    if (auto e = leer_registro(v, "SolicitudParams", campos)) return fallo(std::move(*e));
    return r;
}

// Fixes the argument's name to "params" and the type.
Res<SolicitudParams> leer_arg_solicitud_params(const Peticion& p) { return leer_arg<SolicitudParams>(p, "params"); }

}  // namespace corvan
