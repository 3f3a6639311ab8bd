// Cancelled CFDIs, and the PPD invoices reconciled against their payment complements.
#include "commands/conciliacion.h"

#include <array>
#include <type_traits>

#include "commands/comandos.h"
#include "commands/forma_columnas.h"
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

// `Fila` is CfdiCancelado, or CfdiCanceladoConCambio for a caller that also wants each row's factor
// into pesos, read from one more column after the list's own thirteen.
template <class Fila>
Res<std::vector<Fila>> cuerpo_canceladas(EstadoApp& e, const std::string& rfc, const std::string& inicio,
                                         const std::string& fin) {
    constexpr bool CON_CAMBIO = std::is_same_v<Fila, CfdiCanceladoConCambio>;
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_canceladas(rfc, inicio, fin, CON_CAMBIO);
    return consultar_filas<Fila>(g->db(), q.sql, q.parametros, [](Sentencia& st) -> Res<Fila> {
        Fila c;
        if (auto r = leer_columnas(st, c.uuid, c.fecha, c.tipo, c.serie, c.folio, c.rfc_emisor, c.nombre_emisor,
                                   c.rfc_receptor, c.nombre_receptor, c.subtotal, c.total, c.moneda, c.metodo_pago);
            !r)
            return fallo(std::move(r.error()));
        if constexpr (CON_CAMBIO)
            if (auto r = detalle_filas::leer_columna(st, 13, c.tipo_cambio); !r) return fallo(std::move(r.error()));
        return c;
    });
}

using enum ClaseColumna;

// The list's own thirteen columns, then the factor into pesos.
constexpr std::array<ColumnaLista, 14> COLUMNAS_CANCELADAS{{
    {"uuid", texto, false},
    {"fecha", texto, false},
    {"tipo", compartido, false},
    {"serie", compartido, false},
    {"folio", texto, false},
    {"rfc_emisor", compartido, false},
    {"nombre_emisor", compartido, false},
    {"rfc_receptor", compartido, false},
    {"nombre_receptor", compartido, false},
    {"subtotal", numero, false},
    {"total", numero, false},
    {"moneda", compartido, false},
    {"metodo_pago", compartido, false},
    {"tipo_cambio", numero, false},
}};

// The same rows in the compact form: over every RFC a large store lists tens of thousands.
Res<TextoJson> canceladas_en_columnas(EstadoApp& e, const std::string& rfc, const std::string& inicio,
                                      const std::string& fin, bool con_cambio) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_canceladas(rfc, inicio, fin, con_cambio);
    ListaEnColumnas lista{std::span<const ColumnaLista>(COLUMNAS_CANCELADAS).first(con_cambio ? 14 : 13)};
    auto r = recorrer_filas<bool>(
        g->db(), q.sql, q.parametros,
        [&](Sentencia& st) -> Res<bool> {
            if (auto r = lista.agregar(st); !r) return fallo(std::move(r.error()));
            return true;
        },
        [](bool&&) -> Res<void> { return {}; });
    if (!r) return fallo(std::move(r.error()));
    return lista.terminar();
}

// `Fila` is ConciliacionPpd, or ConciliacionPpdConCambio for a caller that also wants each
// invoice's factor into pesos, read from one more column after the fourteen of the statement.
template <class Fila>
Res<std::vector<Fila>> cuerpo_conciliacion(EstadoApp& e, const std::string& rfc, const std::string& anio) {
    constexpr bool CON_CAMBIO = std::is_same_v<Fila, ConciliacionPpdConCambio>;
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_conciliacion_ppd(rfc, anio, CON_CAMBIO);
    return consultar_filas<Fila>(g->db(), q.sql, q.parametros, [](Sentencia& st) -> Res<Fila> {
        Fila p;
        std::int64_t num_pagos = 0;
        if (auto r = leer_columnas(st, p.uuid_ppd, p.fecha, p.serie, p.folio, p.rfc_emisor, p.nombre_emisor,
                                   p.rfc_receptor, p.nombre_receptor, p.total, p.moneda, p.total_pagado,
                                   p.saldo_insoluto, num_pagos, p.ultimo_pago);
            !r)
            return fallo(std::move(r.error()));
        if constexpr (CON_CAMBIO)
            if (auto r = detalle_filas::leer_columna(st, 14, p.tipo_cambio); !r) return fallo(std::move(r.error()));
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
    // Beyond the three filters, a caller may ask for each row's exchange rate (to sum in pesos), and
    // for the compact form.
    CORVAN_LEER(con_cambio, leer_arg_opcional<bool>(l.peticion, "conTipoCambio"));
    CORVAN_LEER(columnas, pide_columnas(l.peticion));
    if (columnas) return responder(l, canceladas_en_columnas(*estado, rfc, inicio, fin, con_cambio.value_or(false)));
    if (con_cambio.value_or(false))
        return responder(l, cuerpo_canceladas<CfdiCanceladoConCambio>(*estado, rfc, inicio, fin));
    responder(l, cuerpo_canceladas<CfdiCancelado>(*estado, rfc, inicio, fin));
}

void obtener_conciliacion_ppd(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    // A caller that sums the invoices in pesos asks for each one's exchange rate as well.
    CORVAN_LEER(con_cambio, leer_arg_opcional<bool>(l.peticion, "conTipoCambio"));
    if (con_cambio.value_or(false))
        return responder(l, cuerpo_conciliacion<ConciliacionPpdConCambio>(*estado, rfc, anio));
    responder(l, cuerpo_conciliacion<ConciliacionPpd>(*estado, rfc, anio));
}

}  // namespace comandos
}  // namespace corvan
