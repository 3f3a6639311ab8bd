// The shared steps of the read-only report commands and of the workbooks written from the
// database: one statement prepared for the call, its text parameters bound in order, every row
// read column by column as required values. The first database failure ends the command with
// its text and no partial list.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"

namespace corvan {

namespace detalle_filas {
inline Res<void> leer_columna(Sentencia& st, int i, std::string& out) {
    auto v = st.texto(i);
    if (!v) return fallo(std::move(v.error()));
    out = std::move(*v);
    return {};
}
inline Res<void> leer_columna(Sentencia& st, int i, double& out) {
    auto v = st.numero(i);
    if (!v) return fallo(std::move(v.error()));
    out = *v;
    return {};
}
inline Res<void> leer_columna(Sentencia& st, int i, std::int64_t& out) {
    auto v = st.entero(i);
    if (!v) return fallo(std::move(v.error()));
    out = *v;
    return {};
}
inline Res<void> leer_columna(Sentencia& st, int i, std::uint32_t& out) {
    auto v = st.u32(i);
    if (!v) return fallo(std::move(v.error()));
    out = *v;
    return {};
}
}  // namespace detalle_filas

// Reads columns 0, 1, 2, ... of the current row into the destinations, in that order.
template <class... T>
Res<void> leer_columnas(Sentencia& st, T&... destinos) {
    Res<void> r;
    int i = 0;
    ((r = r ? detalle_filas::leer_columna(st, i++, destinos) : r), ...);
    return r;
}

// Prepares `sql`, binds `parametros` as text parameters 1..n and hands each result row, built with
// `leer_fila(Sentencia&) -> Res<Fila>`, to `visitar(Fila&&) -> Res<void>`, one at a time, so a
// long result need never be held whole.
template <class Fila, class LeerFila, class Visitar>
Res<void> recorrer_filas(sqlite3* db, std::string_view sql, std::span<const std::string> parametros,
                         LeerFila&& leer_fila, Visitar&& visitar) {
    auto st = Sentencia::preparar(db, sql);
    if (!st) return fallo(std::move(st.error()));
    const int necesarios = sqlite3_bind_parameter_count(st->get());
    if (static_cast<std::size_t>(necesarios) != parametros.size())
        return fallo("Wrong number of parameters passed to query. Got " + std::to_string(parametros.size()) +
                     ", needed " + std::to_string(necesarios));
    for (std::size_t i = 0; i < parametros.size(); ++i)
        if (auto r = st->vincular(static_cast<int>(i + 1), parametros[i]); !r) return fallo(std::move(r.error()));
    for (;;) {
        auto hay = st->paso();
        if (!hay) return fallo(std::move(hay.error()));
        if (!*hay) return {};
        Res<Fila> fila = leer_fila(*st);
        if (!fila) return fallo(std::move(fila.error()));
        if (auto r = visitar(std::move(*fila)); !r) return r;
    }
}

// The same rows gathered in a list.
template <class Fila, class LeerFila>
Res<std::vector<Fila>> consultar_filas(sqlite3* db, std::string_view sql, std::span<const std::string> parametros,
                                       LeerFila&& leer_fila) {
    std::vector<Fila> filas;
    auto r = recorrer_filas<Fila>(db, sql, parametros, std::forward<LeerFila>(leer_fila), [&](Fila&& f) -> Res<void> {
        filas.push_back(std::move(f));
        return {};
    });
    if (!r) return fallo(std::move(r.error()));
    return filas;
}

}  // namespace corvan
