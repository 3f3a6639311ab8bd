// The payroll receipts of one taxpayer in one year.
#include "commands/cfdi_db.h"
#include "commands/comandos.h"

namespace corvan {

Res<std::vector<NominaResumen>> obtener_nomina(EstadoApp& estado, const std::string& rfc, const std::string& anio) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    auto s = Sentencia::preparar(
        g->db(),
        "SELECT c.uuid, c.fecha, COALESCE(n.fecha_pago, c.fecha) AS fecha_pago, "
        "COALESCE(n.tipo_nomina, '') AS tipo_nomina, c.rfc_emisor, c.rfc_receptor, c.nombre_receptor, "
        "COALESCE(n.curp_trabajador, '') AS curp_trabajador, "
        "COALESCE(n.num_seguridad_social, '') AS num_seguridad_social, "
        "COALESCE(n.tipo_contrato, '') AS tipo_contrato, COALESCE(n.tipo_jornada, '') AS tipo_jornada, "
        "COALESCE(n.num_dias_pagados, 0) AS num_dias_pagados, COALESCE(n.salario_base, 0) AS salario_base, "
        "COALESCE(n.salario_diario_integrado, 0) AS salario_diario_integrado, "
        "COALESCE(n.total_percepciones, 0) AS total_percepciones, "
        "COALESCE(n.total_deducciones, 0) AS total_deducciones, "
        "COALESCE(n.total_otros_pagos, 0) AS total_otros_pagos, c.total AS neto "
        "FROM cfdi c LEFT JOIN nomina_cfdi n ON c.uuid = n.uuid_cfdi "
        "WHERE c.tipo = 'Nomina' AND c.estatus = 'Vigente' AND (c.rfc_emisor = ?1 OR c.rfc_receptor = ?1) "
        "AND STRFTIME('%Y', c.fecha) = ?2 "
        "ORDER BY c.fecha DESC");
    if (!s) return fallo(s.error());
    if (auto r = s->vincular(1, rfc); !r) return fallo(r.error());
    if (auto r = s->vincular(2, anio); !r) return fallo(r.error());
    std::vector<NominaResumen> lista;
    for (;;) {
        auto fila = s->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        NominaResumen n;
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
