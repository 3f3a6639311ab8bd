// The years with valid CFDIs of a taxpayer, for the report year selectors.
#include "commands/comandos.h"
#include "consultas/consulta_filas.h"
#include "consultas/consultas_reportes.h"

namespace corvan::comandos {

namespace {

Res<std::vector<std::string>> cuerpo(EstadoApp& e, const std::string& rfc) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_anios_disponibles(rfc);
    return consultar_filas<std::string>(g->db(), q.sql, q.parametros, [](Sentencia& st) { return st.texto(0); });
}

}  // namespace

void obtener_anios_disponibles(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    responder(l, cuerpo(*estado, rfc));
}

}  // namespace corvan::comandos
