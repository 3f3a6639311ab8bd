// The bookkeeping of SAT download requests, so an unfinished download can be resumed after the
// application was closed and the user sees what was asked before.
#include <cstdint>

#include "commands/comandos.h"
#include "model/resultados.h"

namespace corvan {

namespace comandos {

namespace {

// mapear_fila_solicitud reads these columns by position, 0 to 10, so a column added, removed or
// moved here needs the same change there. COALESCE turns a NULL folder into empty text, and the
// trailing space lets each query append its WHERE directly.
constexpr const char* COLUMNAS_SOLICITUD =
    "SELECT id, rfc, tipo, fecha_inicio, fecha_fin, estado, "
    "total_paquetes, paquetes_descargados, xmls_procesados, "
    "COALESCE(destino_dir, ''), created_at "
    "FROM solicitud_descarga ";

// Expects a statement built from COLUMNAS_SOLICITUD whose last paso() returned a row. It does not
// advance the statement, and the first column that cannot be read ends it with that column's
// error, so no half-filled request gets out.
Res<SolicitudDescarga> mapear_fila_solicitud(Sentencia& st) {
    SolicitudDescarga s;
    // The position in this list is the column number: textos[5] receives column 5, estado. All six
    // are strings, so a swapped pair would compile and silently mix up fields.
    std::string* textos[] = {&s.id, &s.rfc, &s.tipo, &s.fecha_inicio, &s.fecha_fin, &s.estado};
    for (int i = 0; i < 6; ++i) {
        auto v = st.texto(i);
        if (!v) return fallo(v.error());
        *textos[i] = std::move(*v);
    }
    std::uint32_t* cuentas[] = {&s.total_paquetes, &s.paquetes_descargados, &s.xmls_procesados};
    for (int i = 0; i < 3; ++i) {
        // The three counts follow the six texts: i = 0, 1, 2 reads columns 6, 7, 8.
        auto v = st.u32(6 + i);
        if (!v) return fallo(v.error());
        *cuentas[i] = *v;
    }
    auto dir = st.texto(9);
    if (!dir) return fallo(dir.error());
    s.destino_dir = std::move(*dir);
    auto creada = st.texto(10);
    if (!creada) return fallo(creada.error());
    s.created_at = std::move(*creada);
    return s;
}

// Saving an id that already exists deletes the old row and inserts a new one. The columns not
// listed, such as the counts and created_at, then go back to their schema defaults, and the estado
// is 'Pendiente' again, so progress is changed through cuerpo_actualizar_solicitud instead.
Res<Nada> cuerpo_guardar_solicitud(EstadoApp& e, const std::string& id, const std::string& rfc, const std::string& tipo,
                                   const std::string& fecha_inicio, const std::string& fecha_fin,
                                   const std::string& destino_dir) {
    // Keep g declared before st in these functions: locals are destroyed in reverse order, so the
    // statement is gone before the guard through which its database was reached.
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(g->db(),
                                  "INSERT OR REPLACE INTO solicitud_descarga "
                                  "(id, rfc, tipo, fecha_inicio, fecha_fin, estado, destino_dir) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, 'Pendiente', ?6)");
    if (!st) return fallo(st.error());
    int i = 1;
    // The order is that of ?1 to ?6. The estado is a literal in the SQL, so destino_dir is the
    // sixth parameter although it fills the seventh column.
    for (const std::string* v : {&id, &rfc, &tipo, &fecha_inicio, &fecha_fin, &destino_dir})
        if (auto r = st->vincular(i++, *v); !r) return fallo(r.error());
    if (auto r = st->ejecutar(); !r) return fallo(r.error());
    return Nada{};
}

// Overwrites the estado and all three counts together, so the caller passes the current totals,
// not increments. An id without a row matches nothing, which SQLite does not count as an error.
Res<Nada> cuerpo_actualizar_solicitud(EstadoApp& e, const std::string& id, const std::string& estado,
                                      std::uint32_t total, std::uint32_t descargados, std::uint32_t procesados) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(g->db(),
                                  "UPDATE solicitud_descarga "
                                  "SET estado = ?2, total_paquetes = ?3, paquetes_descargados = ?4, "
                                  "xmls_procesados = ?5, updated_at = datetime('now') "
                                  "WHERE id = ?1");
    if (!st) return fallo(st.error());
    if (auto r = st->vincular(1, id); !r) return fallo(r.error());
    if (auto r = st->vincular(2, estado); !r) return fallo(r.error());
    int i = 3;
    // Binds ?3, ?4 and ?5. Widening to 64 bits keeps a count above 2147483647 positive.
    for (std::uint32_t v : {total, descargados, procesados})
        if (auto r = st->vincular(i++, static_cast<std::int64_t>(v)); !r) return fallo(r.error());
    if (auto r = st->ejecutar(); !r) return fallo(r.error());
    return Nada{};
}

// Gives the newest request that can be resumed. A 'Terminada' row created 10 hours ago with 2 of 5
// packages qualifies; with 5 of 5 it does not, and an 'Error' row is never returned.
Res<std::optional<SolicitudDescarga>> cuerpo_obtener_solicitud_pendiente(EstadoApp& e, const std::string& rfc) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    // Earlier versions recorded the SAT's "Terminada" (packages ready) as the request's own end,
    // so a download whose first package failed was left "Terminada" with packages missing. Those
    // are pending too, within the same 72 hours after which start-up closes every other request:
    // the clean-up never touches a "Terminada" row, so the age limit has to be asked here.
    auto st = Sentencia::preparar(g->db(), std::string(COLUMNAS_SOLICITUD) +
                                               "WHERE rfc = ?1 AND (estado NOT IN ('Terminada', 'Error') "
                                               "OR (estado = 'Terminada' AND paquetes_descargados < total_paquetes "
                                               "AND created_at >= datetime('now', '-72 hours'))) "
                                               "ORDER BY created_at DESC LIMIT 1");
    if (!st) return fallo(st.error());
    if (auto r = st->vincular(1, rfc); !r) return fallo(r.error());
    auto fila = st->paso();
    if (!fila) return fallo(fila.error());
    // Having nothing pending is a success with an empty optional, distinct from a database
    // failure.
    if (!*fila) return std::optional<SolicitudDescarga>();
    auto s = mapear_fila_solicitud(*st);
    if (!s) return fallo(s.error());
    return std::optional<SolicitudDescarga>(std::move(*s));
}

// Lists at most the 50 newest requests in any estado. No rows gives an empty list, while a failure
// on one row discards those already gathered.
Res<std::vector<SolicitudDescarga>> cuerpo_obtener_historial_solicitudes(EstadoApp& e, const std::string& rfc) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(g->db(), std::string(COLUMNAS_SOLICITUD) + "WHERE rfc = ?1 ORDER BY created_at DESC LIMIT 50");
    if (!st) return fallo(st.error());
    if (auto r = st->vincular(1, rfc); !r) return fallo(r.error());
    std::vector<SolicitudDescarga> out;
    for (;;) {
        auto fila = st->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        // The row is copied out before the next paso() moves the statement on.
        auto s = mapear_fila_solicitud(*st);
        if (!s) return fallo(s.error());
        out.push_back(std::move(*s));
    }
    return out;
}

}  // namespace

void guardar_solicitud(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(id, leer_arg_texto(l.peticion, "id"));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(tipo, leer_arg_texto(l.peticion, "tipo"));
    CORVAN_LEER(fecha_inicio, leer_arg_texto(l.peticion, "fechaInicio"));
    CORVAN_LEER(fecha_fin, leer_arg_texto(l.peticion, "fechaFin"));
    CORVAN_LEER(destino_dir, leer_arg_ruta(l.peticion, "destinoDir"));
    responder(l, cuerpo_guardar_solicitud(*estado, id, rfc, tipo, fecha_inicio, fecha_fin, destino_dir));
}

// Here "estado" is the request's state, so the application state is named estado_app.
void actualizar_solicitud(Llamada& l) {
    CORVAN_LEER(estado_app, leer_estado(l.peticion));
    CORVAN_LEER(id, leer_arg_texto(l.peticion, "id"));
    CORVAN_LEER(estado, leer_arg_texto(l.peticion, "estado"));
    // Unsigned, as they are read back: a negative count stored here would make every later
    // listing of the taxpayer's requests fail.
    CORVAN_LEER(total, leer_arg_entero(l.peticion, "totalPaquetes"));
    CORVAN_LEER(descargados, leer_arg_entero(l.peticion, "paquetesDescargados"));
    CORVAN_LEER(procesados, leer_arg_entero(l.peticion, "xmlsProcesados"));
    // The three counts share one type, so a swapped pair would compile; total goes before
    // descargados, which the pending query compares with it.
    responder(l, cuerpo_actualizar_solicitud(*estado_app, id, estado, total, descargados, procesados));
}

void obtener_solicitud_pendiente(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    responder(l, cuerpo_obtener_solicitud_pendiente(*estado, rfc));
}

void obtener_historial_solicitudes(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    responder(l, cuerpo_obtener_historial_solicitudes(*estado, rfc));
}

}  // namespace comandos
}  // namespace corvan
