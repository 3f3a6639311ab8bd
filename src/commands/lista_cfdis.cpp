/*
 * Turns an optional RFC and a day range into the invoice list's SQL, the values bound to it and
 * the compact reply. The range is read and checked first, then the same conditions serve both the
 * list query and its count, so one binding function fits either statement. The parameter numbers
 * are fixed: ?1 is the RFC, ?2 the first day and ?3 the bound after the last day. Building and
 * binding must therefore be given the same RFC presence and the same range.
 */
#include "commands/lista_cfdis.h"

#include <array>
#include <string_view>

#include "commands/forma_columnas.h"

namespace corvan {

namespace {

// Checks shape and ranges, not the calendar: 2024-02-31 passes, and as a text bound it still falls
// after all of February and before March. The length is tested first so that the fixed positions
// can be read.
bool es_dia(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    const int mes = (s[5] - '0') * 10 + (s[6] - '0');
    const int dia = (s[8] - '0') * 10 + (s[9] - '0');
    return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
}

// An absent argument and an empty one both give an empty text, which leaves that end of the range
// open.
Res<std::string> leer_dia(const Peticion& p, std::string_view clave) {
    auto v = leer_arg_opcional<std::string>(p, clave);
    if (!v) return fallo(v.error());
    if (!*v || (*v)->empty()) return std::string();
    if (!es_dia(**v)) return fallo(std::string(clave) + ": se esperaba una fecha AAAA-MM-DD, no \"" + **v + "\"");
    return std::move(**v);
}

// Every time of a day sorts before the day followed by '~': the stored dates are ISO texts, and
// '~' comes after every character they hold.
std::string fin_del_dia(const std::string& dia) { return dia + "~"; }

}  // namespace

Res<DiasLista> leer_dias_lista(const Peticion& p) {
    auto desde = leer_dia(p, "fechaInicio");
    if (!desde) return fallo(desde.error());
    auto hasta = leer_dia(p, "fechaFin");
    if (!hasta) return fallo(hasta.error());
    return DiasLista{std::move(*desde), std::move(*hasta)};
}

namespace {

// The RFC pair needs its parentheses once a date follows, because AND binds tighter than OR:
// without them the date would limit only the received CFDIs.
std::string condiciones(bool con_rfc, const DiasLista& rango) {
    std::string w;
    auto y = [&](const char* c) { w += w.empty() ? " WHERE " : " AND "; w += c; };
    // Through the two (RFC, date) indexes; a CFDI the taxpayer issued to itself comes once.
    if (con_rfc) y(rango.vacio() ? "rfc_emisor = ?1 OR rfc_receptor = ?1" : "(rfc_emisor = ?1 OR rfc_receptor = ?1)");
    if (!rango.desde.empty()) y("fecha >= ?2");
    if (!rango.hasta.empty()) y("fecha < ?3");
    return w;
}

}  // namespace

std::string sql_lista_cfdis(const std::string& columnas, bool con_rfc, const DiasLista& rango) {
    return "SELECT " + columnas + " FROM cfdi" + condiciones(con_rfc, rango) + " ORDER BY fecha DESC";
}

std::string sql_cuenta_cfdis(bool con_rfc, const DiasLista& rango) {
    return "SELECT count(*) FROM cfdi" + condiciones(con_rfc, rango);
}

// Binds just the parameters the SQL contains, since SQLite rejects an index above the statement's
// highest. With only an end day, ?3 keeps its number although ?2 is missing. An end of 2024-01-31
// is bound as 2024-01-31~, so 2024-01-31T23:59:59 is still included.
Res<void> vincular_lista_cfdis(Sentencia& s, const std::optional<std::string>& rfc, const DiasLista& rango) {
    if (rfc)
        if (auto r = s.vincular(1, *rfc); !r) return r;
    if (!rango.desde.empty())
        if (auto r = s.vincular(2, rango.desde); !r) return r;
    if (!rango.hasta.empty())
        if (auto r = s.vincular(3, fin_del_dia(rango.hasta)); !r) return r;
    return {};
}

namespace {

using enum ClaseColumna;

// The fields the invoice screens and their workbook read from a list row.
constexpr std::array<ColumnaLista, 20> COLUMNAS{{
    {"uuid", texto, false},
    {"fecha", texto, false},
    {"fecha_timbrado", texto, false},
    {"tipo", compartido, false},
    {"estatus", compartido, false},
    {"serie", compartido, true},
    {"folio", texto, true},
    {"rfc_emisor", compartido, false},
    {"nombre_emisor", compartido, false},
    {"rfc_receptor", compartido, false},
    {"nombre_receptor", compartido, false},
    {"uso_cfdi", compartido, false},
    {"subtotal", numero, false},
    {"descuento", numero, false},
    {"total", numero, false},
    {"moneda", compartido, false},
    {"tipo_cambio", numero, false},
    {"metodo_pago", compartido, true},
    {"forma_pago", compartido, true},
    {"lugar_expedicion", compartido, false},
}};

// Joined once, in the order of COLUMNAS, the same table that describes the row's columns to the
// compact list.
const std::string& columnas_sql() {
    static const std::string s = [] {
        std::string r;
        for (const auto& c : COLUMNAS) {
            if (!r.empty()) r += ", ";
            r += c.nombre;
        }
        return r;
    }();
    return s;
}

}  // namespace

Res<TextoJson> obtener_cfdis_columnas(EstadoApp& estado, const std::optional<std::string>& rfc,
                                      const DiasLista& rango) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    auto s = g->preparada(sql_lista_cfdis(columnas_sql(), rfc.has_value(), rango));
    if (!s) return fallo(s.error());
    sqlite3_stmt* st = (*s)->get();
    // Runs on every way out, errors included, and before `g` is released because it is declared
    // later. A reset alone would keep the bound values.
    struct Reinicio {
        sqlite3_stmt* st;
        ~Reinicio() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } fin{st};
    if (auto r = vincular_lista_cfdis(**s, rfc, rango); !r) return fallo(r.error());

    ListaEnColumnas lista(COLUMNAS);
    // An error at any row discards the rows already gathered, so a partial list is never returned.
    for (;;) {
        auto fila = (*s)->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        if (auto r = lista.agregar(**s); !r) return fallo(r.error());
    }
    return lista.terminar();
}

}  // namespace corvan
