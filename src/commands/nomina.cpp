// The payroll receipts of one taxpayer in one year.
#include "commands/cfdi_db.h"
#include "commands/comandos.h"
#include "consultas/consultas_reportes.h"

namespace corvan {

// Runs the payroll query for one RFC and year and gathers its rows into a list, which the wrapper
// of the same name sends as the reply. The lock taken first is held until the last row is read. A
// failure at any step returns its error and drops the rows already read, while a query without
// rows gives an empty list.
Res<std::vector<NominaResumen>> obtener_nomina(EstadoApp& estado, const std::string& rfc, const std::string& anio) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    const Consulta q = consulta_nomina(rfc, anio);
    auto s = Sentencia::preparar(g->db(), q.sql);
    if (!s) return fallo(s.error());
    // SQLite numbers its parameters from 1, so parametros[0] goes to parameter 1.
    for (std::size_t i = 0; i < q.parametros.size(); ++i)
        if (auto r = s->vincular(static_cast<int>(i + 1), q.parametros[i]); !r) return fallo(r.error());
    std::vector<NominaResumen> lista;
    for (;;) {
        auto fila = s->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        NominaResumen n;
        // The order here must match the query's columns: these eleven texts take columns 0 to 10
        // and the seven numbers below take 11 to 17. A column added or moved in the query needs
        // the same change here.
        std::string* textos[] = {&n.uuid,          &n.fecha,           &n.fecha_pago,      &n.tipo_nomina,
                                 &n.rfc_emisor,    &n.rfc_receptor,    &n.nombre_receptor, &n.curp_trabajador,
                                 &n.num_seguridad_social, &n.tipo_contrato, &n.tipo_jornada};
        double* numeros[] = {&n.num_dias_pagados,   &n.salario_base,      &n.salario_diario_integrado,
                             &n.total_percepciones, &n.total_deducciones, &n.total_otros_pagos,
                             &n.neto};
        int col = 0;
        for (std::string* t : textos) {
            auto v = s->texto(col++);
            if (!v) return fallo(v.error());
            *t = std::move(*v);
        }
        for (double* d : numeros) {
            auto v = s->numero(col++);
            if (!v) return fallo(v.error());
            *d = *v;
        }
        lista.push_back(std::move(n));
    }
    return lista;
}

namespace comandos {

void obtener_nomina(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, ::corvan::obtener_nomina(*estado, rfc, anio));
}

}  // namespace comandos

}  // namespace corvan
