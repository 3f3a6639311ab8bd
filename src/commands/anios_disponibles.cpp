// The years with valid CFDIs of a taxpayer, for the report year selectors.
#include "commands/comandos.h"

namespace corvan::comandos {

namespace {

Res<std::vector<std::string>> cuerpo(EstadoApp& e, const std::string& rfc) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    // A stored fecha that is not a date gives no year; such a row is left out rather than
    // breaking the year selector for every other invoice.
    auto st = Sentencia::preparar(g->db(),
                                  "SELECT DISTINCT STRFTIME('%Y', fecha) AS anio "
                                  "FROM cfdi "
                                  "WHERE estatus = 'Vigente' "
                                  "AND (rfc_emisor = ?1 OR rfc_receptor = ?1) "
                                  "AND fecha IS NOT NULL AND fecha != '' "
                                  "AND STRFTIME('%Y', fecha) IS NOT NULL "
                                  "ORDER BY anio DESC");
    if (!st) return fallo(st.error());
    if (auto r = st->vincular(1, rfc); !r) return fallo(r.error());
    std::vector<std::string> anios;
    for (;;) {
        auto fila = st->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        auto a = st->texto(0);
        if (!a) return fallo(a.error());
        anios.push_back(std::move(*a));
    }
    return anios;
}

}  // namespace

void obtener_anios_disponibles(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    responder(l, cuerpo(*estado, rfc));
}

}  // namespace corvan::comandos
