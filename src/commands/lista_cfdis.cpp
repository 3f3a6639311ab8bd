#include "commands/lista_cfdis.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "model/json.h"
#include "texto/utf8.h"

namespace corvan {

namespace {

bool es_dia(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    const int mes = (s[5] - '0') * 10 + (s[6] - '0');
    const int dia = (s[8] - '0') * 10 + (s[9] - '0');
    return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
}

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

enum class Clase { texto, compartido, numero };

struct Columna {
    const char* nombre;
    Clase clase;
    bool opcional;  // a NULL is written as null
};

// The fields the invoice screens and their workbook read from a list row.
constexpr std::array<Columna, 20> COLUMNAS{{
    {"uuid", Clase::texto, false},
    {"fecha", Clase::texto, false},
    {"fecha_timbrado", Clase::texto, false},
    {"tipo", Clase::compartido, false},
    {"estatus", Clase::compartido, false},
    {"serie", Clase::compartido, true},
    {"folio", Clase::texto, true},
    {"rfc_emisor", Clase::compartido, false},
    {"nombre_emisor", Clase::compartido, false},
    {"rfc_receptor", Clase::compartido, false},
    {"nombre_receptor", Clase::compartido, false},
    {"uso_cfdi", Clase::compartido, false},
    {"subtotal", Clase::numero, false},
    {"descuento", Clase::numero, false},
    {"total", Clase::numero, false},
    {"moneda", Clase::compartido, false},
    {"tipo_cambio", Clase::numero, false},
    {"metodo_pago", Clase::compartido, true},
    {"forma_pago", Clase::compartido, true},
    {"lugar_expedicion", Clase::compartido, false},
}};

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

// The repeated texts of the list, each once, named by its place.
class Textos {
public:
    std::size_t indice(std::string_view s) {
        auto [it, nuevo] = indices_.try_emplace(std::string(s), indices_.size());
        if (nuevo) {
            if (indices_.size() > 1) texto_.push_back(',');
            escribir_texto(texto_, s);
        }
        return it->second;
    }
    const std::string& json() const { return texto_; }

private:
    std::unordered_map<std::string, std::size_t> indices_;
    std::string texto_;
};

}  // namespace

Res<TextoJson> obtener_cfdis_columnas(EstadoApp& estado, const std::optional<std::string>& rfc,
                                      const DiasLista& rango) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    auto s = g->preparada(sql_lista_cfdis(columnas_sql(), rfc.has_value(), rango));
    if (!s) return fallo(s.error());
    sqlite3_stmt* st = (*s)->get();
    struct Reinicio {
        sqlite3_stmt* st;
        ~Reinicio() {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } fin{st};
    if (auto r = vincular_lista_cfdis(**s, rfc, rango); !r) return fallo(r.error());

    std::array<std::string, COLUMNAS.size()> cols;
    Textos textos;
    std::size_t filas = 0;
    for (;; ++filas) {
        auto fila = (*s)->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        for (std::size_t i = 0; i < COLUMNAS.size(); ++i) {
            const Columna& c = COLUMNAS[i];
            std::string& b = cols[i];
            if (filas) b.push_back(',');
            const int col = static_cast<int>(i);
            const int tipo = sqlite3_column_type(st, col);
            if (tipo == SQLITE_NULL && c.opcional) {
                b += "null";
                continue;
            }
            if (c.clase == Clase::numero) {
                if (tipo != SQLITE_FLOAT && tipo != SQLITE_INTEGER)
                    return fallo(std::string("column ") + c.nombre + ": not a number");
                escribir_numero(b, sqlite3_column_double(st, col));
                continue;
            }
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            const std::string_view v(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
            if (tipo != SQLITE_TEXT || !es_utf8_valido(v)) return fallo(std::string("column ") + c.nombre + ": not UTF-8 text");
            if (c.clase == Clase::texto) escribir_texto(b, v);
            else b += std::to_string(textos.indice(v));
        }
    }

    std::size_t largo = textos.json().size() + 64;
    for (std::size_t i = 0; i < cols.size(); ++i) largo += cols[i].size() + 24;
    TextoJson out;
    std::string& b = out.texto;
    b.reserve(largo);
    b += "{\"filas\":" + std::to_string(filas) + ",\"textos\":[" + textos.json() + "],\"columnas\":{";
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) b.push_back(',');
        b += '"';
        b += COLUMNAS[i].nombre;
        b += "\":[";
        b += cols[i];
        b.push_back(']');
        std::string().swap(cols[i]);
    }
    b += "}}";
    return out;
}

}  // namespace corvan
