// The black lists: import of a file chosen by the user, download from the SAT, statistics,
// alerts on stored CFDIs and RFC lookup.
#include "commands/listas.h"

#include <algorithm>
#include <numeric>
#include <type_traits>

#include "commands/comandos.h"
#include "listas/codificacion.h"
#include "listas/descarga_lista.h"
#include "listas/lector_lista.h"
#include "model/listas.h"
#include "sat/archivo.h"

namespace corvan {

namespace {

// An open transaction that rolls back unless it was committed, whatever way the body leaves.
class Transaccion {
public:
    static Res<Transaccion> iniciar(sqlite3* db) {
        if (auto r = ejecutar_lote(db, "BEGIN IMMEDIATE"); !r) return fallo(r.error());
        return Transaccion(db);
    }
    Transaccion(Transaccion&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
    Transaccion(const Transaccion&) = delete;
    ~Transaccion() {
        // SQLite may already have rolled back by itself after some errors.
        if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Res<void> confirmar() {
        auto r = ejecutar_lote(db_, "COMMIT");
        if (r) db_ = nullptr;
        return r;
    }

private:
    explicit Transaccion(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

}  // namespace

namespace {

Res<std::vector<listas::FilaLista>> filas_en_orden_del_archivo(std::string_view texto, const listas::Encabezado& enc) {
    std::vector<listas::FilaLista> filas;
    // At most one row per line: reserved once, so the list never grows by copying itself (the
    // pages of rows never written are never touched).
    filas.reserve(listas::contar_fines_de_linea(texto) + 1);
    listas::LectorFilas lector(texto, enc);
    listas::FilaLista fila;
    while (lector.siguiente(fila)) filas.push_back(std::move(fila));
    // The lines a quote left open swallows would be missing from the list without a word, and a
    // line that can be read more than one way would be stored with a guess; the list already
    // stored is worth more than one with holes or guesses in it.
    if (auto linea = lector.linea_comilla_abierta()) return fallo(texto_comilla_abierta(*linea));
    if (auto linea = lector.linea_dudosa()) return fallo(texto_linea_dudosa(*linea, lector.corte_retorno()));
    if (auto linea = lector.linea_sin_rfc()) return fallo(texto_linea_sin_rfc(*linea, lector.corte_retorno()));
    return filas;
}

// In RFC order the primary-key index grows at its end instead of being rewritten all over; the
// order is stable, so of an RFC met twice the later line still wins. The positions are sorted
// and each row then moved once into place: the extra memory is two numbers per row, not a second
// copy of the rows.
void ordenar_por_rfc(std::vector<listas::FilaLista>& filas) {
    std::vector<std::uint32_t> origen(filas.size());
    std::iota(origen.begin(), origen.end(), 0u);
    std::stable_sort(origen.begin(), origen.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return filas[a].rfc < filas[b].rfc; });
    // Row i takes what stood at origen[i]; each cycle of the permutation is walked once.
    for (std::uint32_t i = 0; i < origen.size(); ++i) {
        if (origen[i] == i) continue;
        listas::FilaLista guardada = std::move(filas[i]);
        std::uint32_t j = i;
        for (;;) {
            const std::uint32_t k = origen[j];
            origen[j] = j;
            if (k == i) {
                filas[j] = std::move(guardada);
                break;
            }
            filas[j] = std::move(filas[k]);
            j = k;
        }
    }
}

}  // namespace

std::string texto_comilla_abierta(std::size_t linea) {
    return "La línea " + std::to_string(linea) +
           " de la lista abre unas comillas que no se cierran; no se importó nada y la lista guardada sigue igual";
}

namespace {

// Editors that split lines only at LF show a line cut by a CR alone as one: the user is told why
// the line named is not the one they see.
std::string nota_corte(listas::CorteRetorno corte) {
    switch (corte) {
        case listas::CorteRetorno::al_principio:
            return "; empieza tras un retorno de carro (CR) sin salto de línea, que la separa de la línea anterior";
        case listas::CorteRetorno::al_final:
            return "; acaba en un retorno de carro (CR) sin salto de línea, que la separa de la línea siguiente";
        case listas::CorteRetorno::ninguno: break;
    }
    return "";
}

}  // namespace

std::string texto_linea_dudosa(std::size_t linea, listas::CorteRetorno corte) {
    return "La línea " + std::to_string(linea) +
           " de la lista tiene comillas sueltas o columnas que no cuadran con el encabezado, y no se puede saber con "
           "certeza qué RFC o situación dice" + nota_corte(corte) + "; no se importó nada y la lista guardada sigue igual";
}

std::string texto_linea_sin_rfc(std::size_t linea, listas::CorteRetorno corte) {
    return "La línea " + std::to_string(linea) + " de la lista no tiene un RFC válido en la columna RFC" +
           nota_corte(corte) + "; no se importó nada y la lista guardada sigue igual";
}

namespace {

// A page, an empty download or a file of another kind must not wipe a good list. A quote opened in
// a title line and never closed hides the header: that quote is what the user has to mend.
std::string texto_sin_encabezado(std::string_view texto) {
    if (auto linea = listas::linea_comilla_abierta(texto)) return texto_comilla_abierta(*linea);
    return TEXTO_SIN_ENCABEZADO;
}

}  // namespace

Res<std::vector<listas::FilaLista>> leer_lista(std::string_view texto) {
    const auto enc = listas::buscar_encabezado(texto);
    if (!enc) return fallo(texto_sin_encabezado(texto));
    auto filas = filas_en_orden_del_archivo(texto, *enc);
    if (!filas) return filas;
    ordenar_por_rfc(*filas);
    return filas;
}

Res<std::vector<listas::FilaLista>> leer_lista(std::string&& texto) {
    const auto enc = listas::buscar_encabezado(texto);
    if (!enc) return fallo(texto_sin_encabezado(texto));
    auto filas = filas_en_orden_del_archivo(texto, *enc);
    // The rows own their texts: the file's text goes before the sorting needs memory of its own.
    std::string().swap(texto);
    if (!filas) return filas;
    ordenar_por_rfc(*filas);
    return filas;
}

Res<std::uint64_t> reemplazar_lista(sqlite3* db, const std::string& tipo, const std::vector<listas::FilaLista>& filas) {
    auto tx = Transaccion::iniciar(db);
    if (!tx) return fallo(tx.error());
    {
        auto del = Sentencia::preparar(db, "DELETE FROM lista_negra WHERE tipo = ?1");
        if (!del) return fallo(del.error());
        if (auto r = del->vincular(1, tipo); !r) return fallo(r.error());
        if (auto r = del->ejecutar(); !r) return fallo(r.error());
    }
    {
        auto ins = Sentencia::preparar(
            db, "INSERT OR REPLACE INTO lista_negra (rfc, tipo, situacion, fecha_pub) VALUES (?1,?2,?3,?4)");
        if (!ins) return fallo(ins.error());
        if (auto r = ins->vincular(2, tipo); !r) return fallo(r.error());
        sqlite3_stmt* st = ins->get();
        // The row's texts outlive each step, so SQLite need not copy them.
        auto vincular = [&](int i, const std::string& v) {
            return sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) == SQLITE_OK;
        };
        for (const auto& fila : filas) {
            if (!vincular(1, fila.rfc) || !vincular(3, fila.situacion) || !vincular(4, fila.fecha_pub))
                return fallo(error_sql_a_texto(db));
            if (auto r = ins->ejecutar(); !r) return fallo(r.error());
            sqlite3_reset(st);  // keeps the bound `tipo`
        }
    }
    if (auto r = tx->confirmar(); !r) return fallo(r.error());
    return static_cast<std::uint64_t>(filas.size());
}

Res<std::uint64_t> importar_csv_lista(sqlite3* db, const std::string& tipo, std::string_view texto) {
    auto filas = leer_lista(texto);
    if (!filas) return fallo(filas.error());
    return reemplazar_lista(db, tipo, *filas);
}

std::optional<std::string> url_lista_sat(std::string_view tipo) {
    std::string_view archivo;
    if (tipo == "69-B") archivo = "Listado_Completo_69-B.csv";
    else if (tipo == "69-Firmes") archivo = "Firmes.csv";
    else if (tipo == "69-Exigibles") archivo = "Exigibles.csv";
    else if (tipo == "69-NoLocalizados") archivo = "No%20localizados.csv";
    else return std::nullopt;
    return std::string(ORIGEN_DATOS_ABIERTOS_SAT) + "/cifras_sat/Documents/" + std::string(archivo);
}

namespace comandos {

namespace {

Res<std::uint64_t> cuerpo_importar_lista_negra(EstadoApp& e, const std::string& tipo, const std::string& ruta) {
    // The file is read and its rows taken out before the lock: other commands wait only for the
    // writing.
    const std::uint64_t limite = listas::limite_lista();
    auto bytes = sat::leer_archivo_texto(ruta, limite,
                                         "el archivo pasa de " + std::to_string(limite) + " bytes, el límite de una lista");
    if (!bytes) return fallo("No se pudo leer el archivo: " + bytes.error());
    // Two statements: the raw bytes (a parameter of the decoder) go at the end of the first, not
    // after the rows are read.
    auto texto = listas::texto_de_lista(std::move(*bytes));
    if (!texto) return fallo(texto.error());
    auto filas = leer_lista(std::move(*texto));
    if (!filas) return fallo(filas.error());
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    return reemplazar_lista(g->db(), tipo, *filas);
}

Res<std::uint64_t> cuerpo_descargar_lista_sat(EstadoApp& e, const std::string& tipo) {
    const auto url = url_lista_sat(tipo);
    if (!url) return fallo("Tipo de lista no reconocido: " + tipo);
    // The download and the reading run without the lock; only the writing takes it.
    auto texto = listas::descargar_texto_lista(*url, listas::limite_lista());
    if (!texto) return fallo(texto.error());
    auto filas = leer_lista(std::move(*texto));
    if (!filas) return fallo(filas.error());
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    return reemplazar_lista(g->db(), tipo, *filas);
}

Res<std::vector<StatsLista>> cuerpo_obtener_stats_listas(EstadoApp& e) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(g->db(),
                                  "SELECT tipo, COUNT(*) AS total, MAX(fecha_actualizacion) AS fecha "
                                  "FROM lista_negra GROUP BY tipo ORDER BY tipo");
    if (!st) return fallo(st.error());
    std::vector<StatsLista> out;
    for (;;) {
        auto fila = st->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        StatsLista s;
        auto tipo = st->texto(0);
        if (!tipo) return fallo(tipo.error());
        auto total = st->u32(1);
        if (!total) return fallo(total.error());
        auto fecha = st->texto(2);
        if (!fecha) return fallo(fecha.error());
        out.push_back(StatsLista{std::move(*tipo), *total, std::move(*fecha)});
    }
    return out;
}

// `Fila` is AlertaCfdi, or AlertaCfdiConMoneda for a caller that also wants the currency of each
// total, read from one more column after the alert's own twelve (empty when none is stored).
template <class Fila>
Res<std::vector<Fila>> cuerpo_obtener_alertas_cfdis(EstadoApp& e, const std::string& rfc) {
    constexpr bool CON_MONEDA = std::is_same_v<Fila, AlertaCfdiConMoneda>;
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(
        g->db(),
        std::string("SELECT c.uuid, c.fecha, c.tipo, c.rfc_emisor, c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.total, "
        "COALESCE(GROUP_CONCAT(DISTINCT CASE WHEN ln_em.rfc IS NOT NULL THEN ln_em.tipo END), '') AS alerta_emisor, "
        "COALESCE(GROUP_CONCAT(DISTINCT CASE WHEN ln_re.rfc IS NOT NULL THEN ln_re.tipo END), '') AS alerta_receptor, "
        "COALESCE(MAX(CASE WHEN ln_em.rfc IS NOT NULL THEN ln_em.situacion END), '') AS sit_emisor, "
        "COALESCE(MAX(CASE WHEN ln_re.rfc IS NOT NULL THEN ln_re.situacion END), '') AS sit_receptor") +
        (CON_MONEDA ? ", COALESCE(c.moneda, '') AS moneda " : " ") +
        "FROM cfdi c "
        "LEFT JOIN lista_negra ln_em ON c.rfc_emisor = ln_em.rfc "
        "LEFT JOIN lista_negra ln_re ON c.rfc_receptor = ln_re.rfc "
        "WHERE (c.rfc_emisor = ?1 OR c.rfc_receptor = ?1) AND c.estatus = 'Vigente' "
        "AND (ln_em.rfc IS NOT NULL OR ln_re.rfc IS NOT NULL) "
        "GROUP BY c.uuid "
        "ORDER BY c.fecha DESC");
    if (!st) return fallo(st.error());
    if (auto r = st->vincular(1, rfc); !r) return fallo(r.error());
    std::vector<Fila> out;
    for (;;) {
        auto fila = st->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        Fila a;
        std::string* textos[] = {&a.uuid, &a.fecha, &a.tipo_cfdi, &a.rfc_emisor, &a.nombre_emisor,
                                 &a.rfc_receptor, &a.nombre_receptor};
        for (int i = 0; i < 7; ++i) {
            auto v = st->texto(i);
            if (!v) return fallo(v.error());
            *textos[i] = std::move(*v);
        }
        auto total = st->numero(7);
        if (!total) return fallo(total.error());
        a.total = *total;
        std::string* alertas[] = {&a.alerta_emisor, &a.alerta_receptor, &a.sit_emisor, &a.sit_receptor};
        for (int i = 0; i < 4; ++i) {
            auto v = st->texto(8 + i);
            if (!v) return fallo(v.error());
            *alertas[i] = std::move(*v);
        }
        if constexpr (CON_MONEDA) {
            auto moneda = st->texto(12);
            if (!moneda) return fallo(moneda.error());
            a.moneda = std::move(*moneda);
        }
        out.push_back(std::move(a));
    }
    return out;
}

// RFCs looked up per statement: SQLite caps the parameters of one statement (Debian's build at
// 250,000, others far lower), and a caller may send any number of RFCs.
constexpr std::size_t RFCS_POR_CONSULTA = 500;

Res<std::vector<RfcEnLista>> cuerpo_verificar_rfcs(EstadoApp& e, const std::vector<std::string>& rfcs) {
    if (rfcs.empty()) return std::vector<RfcEnLista>{};
    // Sorted and without repeats, the chunks cover ranges of RFCs that follow one another, so the
    // rows of each chunk, in RFC order, come after those of the chunk before. std::string orders
    // by unsigned bytes, as SQLite's BINARY collation does.
    std::vector<std::string_view> unicos(rfcs.begin(), rfcs.end());
    std::sort(unicos.begin(), unicos.end());
    unicos.erase(std::unique(unicos.begin(), unicos.end()), unicos.end());
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    std::vector<RfcEnLista> out;
    std::optional<Sentencia> llena;  // the statement for a whole chunk, kept for the next one
    for (std::size_t ini = 0; ini < unicos.size(); ini += RFCS_POR_CONSULTA) {
        const std::size_t n = std::min(RFCS_POR_CONSULTA, unicos.size() - ini);
        std::optional<Sentencia> corta;
        std::optional<Sentencia>& st = n == RFCS_POR_CONSULTA ? llena : corta;
        if (!st) {
            std::string marcas;
            for (std::size_t k = 1; k <= n; ++k) {
                if (k > 1) marcas += ',';
                marcas += '?' + std::to_string(k);
            }
            auto s = Sentencia::preparar(
                g->db(), "SELECT rfc, tipo, situacion FROM lista_negra WHERE rfc IN (" + marcas + ") ORDER BY rfc, tipo");
            if (!s) return fallo(s.error());
            st.emplace(std::move(*s));
        } else if (auto r = st->reiniciar(); !r) {
            return fallo(r.error());
        }
        for (std::size_t k = 0; k < n; ++k)
            if (auto r = st->vincular(static_cast<int>(k + 1), unicos[ini + k]); !r) return fallo(r.error());
        for (;;) {
            auto fila = st->paso();
            if (!fila) return fallo(fila.error());
            if (!*fila) break;
            RfcEnLista r;
            for (auto [i, destino] : {std::pair{0, &r.rfc}, std::pair{1, &r.tipo}, std::pair{2, &r.situacion}}) {
                auto v = st->texto(i);
                if (!v) return fallo(v.error());
                *destino = std::move(*v);
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace

void importar_lista_negra(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(tipo, leer_arg_texto(l.peticion, "tipo"));
    CORVAN_LEER(ruta, leer_arg_ruta(l.peticion, "csvPath"));
    responder(l, cuerpo_importar_lista_negra(*estado, tipo, ruta));
}

void descargar_lista_sat(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(tipo, leer_arg_texto(l.peticion, "tipo"));
    responder(l, cuerpo_descargar_lista_sat(*estado, tipo));
}

void obtener_stats_listas(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    responder(l, cuerpo_obtener_stats_listas(*estado));
}

void obtener_alertas_cfdis(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    // A caller that shows each total in its own currency asks for the currency as well.
    CORVAN_LEER(con_moneda, leer_arg_opcional<bool>(l.peticion, "conMoneda"));
    if (con_moneda.value_or(false))
        return responder(l, cuerpo_obtener_alertas_cfdis<AlertaCfdiConMoneda>(*estado, rfc));
    responder(l, cuerpo_obtener_alertas_cfdis<AlertaCfdi>(*estado, rfc));
}

void verificar_rfcs(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfcs, leer_arg_lista_texto(l.peticion, "rfcs"));
    responder(l, cuerpo_verificar_rfcs(*estado, rfcs));
}

}  // namespace comandos

}  // namespace corvan
