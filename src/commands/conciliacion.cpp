// Cancelled CFDIs, and the PPD invoices reconciled against their payment complements.
#include "commands/conciliacion.h"

#include "commands/comandos.h"
#include "consultas/consulta_filas.h"
#include "consultas/consultas_reportes.h"
#include "model/filas_reportes.h"

namespace corvan {

const char* estado_ppd(double saldo_insoluto, double total_pagado) {
    constexpr double TOLERANCIA = 0.01;
    if (saldo_insoluto <= TOLERANCIA) return "Pagado";
    if (total_pagado > TOLERANCIA) return "Parcial";
    return "Pendiente";
}

namespace comandos {

namespace {

Res<std::vector<CfdiCancelado>> cuerpo_canceladas(EstadoApp& e, const std::string& rfc, const std::string& inicio,
                                                  const std::string& fin) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_canceladas(rfc, inicio, fin);
    return consultar_filas<CfdiCancelado>(g->db(), q.sql, q.parametros, [](Sentencia& st) -> Res<CfdiCancelado> {
        CfdiCancelado c;
        if (auto r = leer_columnas(st, c.uuid, c.fecha, c.tipo, c.serie, c.folio, c.rfc_emisor, c.nombre_emisor,
                                   c.rfc_receptor, c.nombre_receptor, c.subtotal, c.total, c.moneda, c.metodo_pago);
            !r)
            return fallo(std::move(r.error()));
        return c;
    });
}

Res<std::vector<ConciliacionPpd>> cuerpo_conciliacion(EstadoApp& e, const std::string& rfc, const std::string& anio) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_conciliacion_ppd(rfc, anio);
    return consultar_filas<ConciliacionPpd>(g->db(), q.sql, q.parametros, [](Sentencia& st) -> Res<ConciliacionPpd> {
        ConciliacionPpd p;
        std::int64_t num_pagos = 0;
        if (auto r = leer_columnas(st, p.uuid_ppd, p.fecha, p.serie, p.folio, p.rfc_emisor, p.nombre_emisor,
                                   p.rfc_receptor, p.nombre_receptor, p.total, p.moneda, p.total_pagado,
                                   p.saldo_insoluto, num_pagos, p.ultimo_pago);
            !r)
            return fallo(std::move(r.error()));
        p.num_pagos = static_cast<std::uint32_t>(num_pagos);
        p.estado = estado_ppd(p.saldo_insoluto, p.total_pagado);
        return p;
    });
}

}  // namespace

void obtener_canceladas(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(inicio, leer_arg_texto(l.peticion, "fechaInicio"));
    CORVAN_LEER(fin, leer_arg_texto(l.peticion, "fechaFin"));
    responder(l, cuerpo_canceladas(*estado, rfc, inicio, fin));
}

void obtener_conciliacion_ppd(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, cuerpo_conciliacion(*estado, rfc, anio));
}

}  // namespace comandos
}  // namespace corvan
