// Stored CFDIs read back: the list of headers and one CFDI whole, with its parts.
#include "commands/cfdi_db.h"

#include <optional>
#include <tuple>
#include <type_traits>

#include "commands/comandos.h"
#include "commands/forma_columnas.h"
#include "commands/forma_guardada.h"
#include "commands/lista_cfdis.h"

namespace corvan {

using namespace forma_guardada;

namespace {

// Reads columns 0.. of the current row into the stored fields of `r`; the first failure wins.
template <class R>
Res<void> leer_fila(Sentencia& s, R& r) {
    std::optional<std::string> error;
    int col = 0;
    por_columna<R>([&](std::string_view, auto m) {
        auto& d = r.*m;
        using M = std::remove_cvref_t<decltype(d)>;
        const int i = col++;
        if (error) return;
        auto v = [&] {
            if constexpr (std::is_same_v<M, std::string>) return s.texto(i);
            else if constexpr (std::is_same_v<M, std::optional<std::string>>) return s.texto_opcional(i);
            else if constexpr (std::is_same_v<M, double>) return s.numero(i);
            else return s.u32(i);
        }();
        if (v) d = std::move(*v);
        else error = std::move(v.error());
    });
    if (error) return fallo(std::move(*error));
    return {};
}

// The header columns of the detail, in the order of the record's table.
const std::string& sql_cabecera() {
    static const std::string texto = "SELECT " + lista_columnas<Cfdi>() + " FROM cfdi WHERE uuid = ?1";
    return texto;
}

// About what one CFDI header takes as JSON text, a little over the usual.
constexpr std::size_t BYTES_POR_CABECERA = 720;

// Resets a kept statement when its use ends, whichever way.
struct Reinicio {
    sqlite3_stmt* st;
    ~Reinicio() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

Res<void> vincular_texto(Sentencia& s, int i, const std::string& v) { return s.vincular(i, v); }

// Writes the current row as the header-only Cfdi the record writer would write (parts empty,
// payroll null, the two unstored texts empty), straight from the columns. False when a column does
// not read as its field requires: the typed reading then names the fault.
bool escribir_cabecera(sqlite3_stmt* st, std::string& b) {
    bool ok = true;
    int col = 0;
    bool primero = true;
    b.push_back('{');
    std::apply(
        [&](const auto&... c) {
            (
                [&] {
                    if (!ok) return;
                    b += primero ? "\"" : ",\"";
                    primero = false;
                    b += c.nombre;
                    b += "\":";
                    using M = std::remove_cvref_t<decltype(std::declval<Cfdi&>().*(c.miembro))>;
                    if constexpr (es_columna<M>) {
                        if (sin_columna<Cfdi>(c.nombre)) {
                            b += "\"\"";
                            return;
                        }
                        const int i = col++;
                        const int tipo = sqlite3_column_type(st, i);
                        if constexpr (std::is_same_v<M, double>) {
                            if (tipo == SQLITE_FLOAT) escribir_numero(b, sqlite3_column_double(st, i));
                            else if (tipo == SQLITE_INTEGER) escribir_numero(b, static_cast<double>(sqlite3_column_int64(st, i)));
                            else ok = false;
                        } else {
                            static_assert(!std::is_same_v<M, std::uint32_t>);
                            if (std::is_same_v<M, std::optional<std::string>> && tipo == SQLITE_NULL) {
                                b += "null";
                                return;
                            }
                            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                            const std::string_view s(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
                            if (tipo != SQLITE_TEXT || !es_utf8_valido(s)) ok = false;
                            else escribir_texto(b, s);
                        }
                    } else if constexpr (std::is_same_v<M, std::optional<NominaCfdi>>) {
                        b += "null";
                    } else {
                        b += "[]";
                    }
                }(),
                ...);
        },
        Cfdi::campos());
    b.push_back('}');
    return ok;
}

// Runs a part query for one CFDI and appends each row to `lista`.
template <class R>
Res<void> leer_partes(EstadoApp::Guardia& g, const TablaParte& t, const std::string& uuid, std::vector<R>& lista) {
    static const std::string sql =
        "SELECT " + lista_columnas<R>() + " FROM " + t.nombre + " WHERE " + t.clave + " = ?1";
    auto s = g.preparada(sql);
    if (!s) return fallo(s.error());
    Reinicio fin{(*s)->get()};
    if (auto r = vincular_texto(**s, 1, uuid); !r) return r;
    for (;;) {
        auto fila = (*s)->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) return {};
        R elem{};
        if (auto r = leer_fila(**s, elem); !r) return r;
        lista.push_back(std::move(elem));
    }
}

}  // namespace

// How many rows the list will have; 0 when that cannot be told (the list is then written anyway).
static sqlite3_int64 contar_cabeceras(EstadoApp::Guardia& g, const std::optional<std::string>& rfc, const DiasLista& rango) {
    auto s = g.preparada(sql_cuenta_cfdis(rfc.has_value(), rango));
    if (!s) return 0;
    Reinicio fin{(*s)->get()};
    if (!vincular_lista_cfdis(**s, rfc, rango)) return 0;
    auto fila = (*s)->paso();
    if (!fila || !*fila) return 0;
    return sqlite3_column_int64((*s)->get(), 0);
}

Res<TextoJson> obtener_cfdis(EstadoApp& estado, const std::optional<std::string>& rfc, const DiasLista& rango) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    static const std::string columnas = lista_columnas<Cfdi>();
    auto s = g->preparada(sql_lista_cfdis(columnas, rfc.has_value(), rango));
    if (!s) return fallo(s.error());
    Reinicio fin{(*s)->get()};
    if (auto r = vincular_lista_cfdis(**s, rfc, rango); !r) return fallo(r.error());
    TextoJson out;
    std::string& b = out.texto;
    // A hundred thousand rows make tens of megabytes of text: growing the buffer step by step
    // copies it again and again into fresh memory, which costs more than writing it.
    if (auto n = contar_cabeceras(*g, rfc, rango); n > 0) b.reserve(static_cast<std::size_t>(n) * BYTES_POR_CABECERA);
    b.push_back('[');
    for (bool primero = true;; primero = false) {
        auto fila = (*s)->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        if (!primero) b.push_back(',');
        if (escribir_cabecera((*s)->get(), b)) continue;
        Cfdi c;
        if (auto r = leer_fila(**s, c); !r) return fallo(r.error());
        return fallo("unreadable row");  // the two readings of a row never disagree
    }
    b.push_back(']');
    return out;
}

Res<Cfdi> obtener_cfdi_detalle(EstadoApp& estado, const std::string& uuid) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());

    auto cabecera = [&]() -> Res<Cfdi> {
        auto s = g->preparada(sql_cabecera());
        if (!s) return fallo(s.error());
        Reinicio fin{(*s)->get()};
        if (auto r = vincular_texto(**s, 1, uuid); !r) return fallo(r.error());
        auto fila = (*s)->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) return fallo("Query returned no rows");
        Cfdi c;
        if (auto r = leer_fila(**s, c); !r) return fallo(r.error());
        return c;
    }();
    if (!cabecera) return fallo("CFDI no encontrado: " + cabecera.error());
    Cfdi c = std::move(*cabecera);

    if (auto r = leer_partes(*g, T_IMPUESTO, uuid, c.impuestos); !r) return fallo(r.error());
    if (auto r = leer_partes(*g, T_CONCEPTO, uuid, c.conceptos); !r) return fallo(r.error());
    // The complement's own row is best effort: any fault there means the CFDI shows without it,
    // but for a damaged file, which every command reports.
    std::vector<NominaCfdi> nominas;
    if (auto r = leer_partes(*g, T_NOMINA, uuid, nominas); !r) {
        if (texto_base_danada(r.error())) return fallo(r.error());
        nominas.clear();
    }
    if (!nominas.empty()) {
        NominaCfdi n = std::move(nominas.front());
        if (auto r = leer_partes(*g, T_PERCEPCION, uuid, n.percepciones); !r) return fallo(r.error());
        if (auto r = leer_partes(*g, T_DEDUCCION, uuid, n.deducciones); !r) return fallo(r.error());
        c.nomina = std::move(n);
    }
    if (auto r = leer_partes(*g, T_PAGO, uuid, c.pagos); !r) return fallo(r.error());
    return c;
}

// ---------------------------------------------------------------------------------------------
// Wrappers

namespace comandos {

void obtener_cfdis(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_opcional<std::string>(l.peticion, "rfc"));
    CORVAN_LEER(rango, leer_dias_lista(l.peticion));
    CORVAN_LEER(columnas, pide_columnas(l.peticion));
    if (columnas) return responder(l, obtener_cfdis_columnas(*estado, rfc, rango));
    responder(l, ::corvan::obtener_cfdis(*estado, rfc, rango));
}

void obtener_cfdi_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(uuid, leer_arg_texto(l.peticion, "uuid"));
    responder(l, ::corvan::obtener_cfdi_detalle(*estado, uuid));
}

}  // namespace comandos

}  // namespace corvan
