// The detail rows behind the Excel exports: line items, tax lines, payroll perceptions and
// deductions of the valid CFDIs, optionally of one RFC and one year.
#include "commands/comandos.h"
#include "consultas/consulta_filas.h"
#include "consultas/consultas_reportes.h"
#include "consultas/filas_detalle.h"

namespace corvan {

namespace comandos {

namespace {

// Fila appears only in the return type, so callers must name it, while LeerFila is deduced. The
// query builder and the row reader come in as a pair: the reader has to expect the very columns
// that builder selects.
template <class Fila, class LeerFila>
Res<std::vector<Fila>> detalle(EstadoApp& e, const std::string& rfc, const std::string& anio,
                               Consulta (*consulta)(const std::string&, const std::string&), LeerFila&& leer) {
    // The guard lives until the function returns, so the rows are read in full while the database
    // is still locked; a failed lock answers with its own error and no query runs.
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    // Both arguments are strings, so swapping them would compile: RFC first, year second.
    const Consulta q = consulta(rfc, anio);
    return consultar_filas<Fila>(g->db(), q.sql, q.parametros, std::forward<LeerFila>(leer));
}

}  // namespace

void obtener_conceptos_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    // Runs only once the state and both arguments have been read.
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
