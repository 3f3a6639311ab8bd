// CFDI storage: saving CFDIs, from the page's list or straight from the argument's text, and
// re-importing a folder over the stored copies.
#include "commands/cfdi_db.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "commands/comandos.h"
#include "commands/forma_guardada.h"
#include "commands/lectura_directorio.h"

namespace corvan {

using namespace forma_guardada;

namespace {

// Binds in order from parameter 1, without copying texts: the record outlives the statement's step.
struct Vinculador {
    sqlite3_stmt* st;
    int i = 0;
    int rc = SQLITE_OK;
    void operator()(const std::string& v) {
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, ++i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    void operator()(const std::optional<std::string>& v) {
        if (v) (*this)(*v);
        else if (rc == SQLITE_OK) rc = sqlite3_bind_null(st, ++i);
    }
    void operator()(double v) {
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(st, ++i, v);
    }
    void operator()(std::uint32_t v) {
        if (rc == SQLITE_OK) rc = sqlite3_bind_int64(st, ++i, v);
    }
    template <class R>
    void fila(const R& r) {
        por_columna<R>([&](std::string_view, auto m) { (*this)(r.*m); });
    }
};

// Runs a statement for its effect, leaving it reset.
Res<void> ejecutar_paso(sqlite3* db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    Res<void> r;
    if (rc == SQLITE_ROW) r = fallo("Execute returned results - did you mean to call query?");
    else if (rc != SQLITE_DONE) r = fallo(error_sql_a_texto(db));
    sqlite3_reset(st);
    return r;
}

// One transaction for a whole command. Leaving without confirming rolls everything back, so the
// connection is never left inside a transaction.
class Transaccion {
public:
    explicit Transaccion(sqlite3* db) : db_(db) {}
    Transaccion(const Transaccion&) = delete;
    ~Transaccion() {
        deshacer();
        for (const auto& [pragma, valor] : ajustes_)
            (void)ejecutar_lote(db_, ("PRAGMA " + pragma + " = " + std::to_string(valor)).c_str());
    }
    Res<void> abrir() {
        if (ajustes_.empty()) {
            // Each savepoint keeps the original of every page its CFDI touches in a sub-journal;
            // held in memory it is a few pages per CFDI, as a temporary file it is a system call
            // per page.
            ajustar("temp_store", 2);
            // Keys are UUIDs, so every index takes its rows at random places: with the default
            // 2 MB of page cache a large import keeps reading back pages it has just written.
            ajustar("cache_size", -65536);
        }
        auto r = ejecutar_lote(db_, "BEGIN IMMEDIATE");
        if (r) activa_ = true;
        return r;
    }
    Res<void> confirmar() {
        auto r = ejecutar_lote(db_, "COMMIT");
        if (r) activa_ = false;
        return r;
    }
    void deshacer() {
        if (activa_ && !sqlite3_get_autocommit(db_)) (void)ejecutar_lote(db_, "ROLLBACK");
        activa_ = false;
    }

private:
    // Sets a connection setting for this command alone; the connection's own value comes back
    // when the command ends.
    void ajustar(const std::string& pragma, std::int64_t valor) {
        std::optional<std::int64_t> actual;
        if (auto st = Sentencia::preparar(db_, "PRAGMA " + pragma)) {
            if (auto f = st->paso(); f && *f)
                if (auto v = st->entero(0)) actual = *v;
        }
        if (!actual || *actual == valor) return;
        if (ejecutar_lote(db_, ("PRAGMA " + pragma + " = " + std::to_string(valor)).c_str()))
            ajustes_.emplace_back(pragma, *actual);
    }

    sqlite3* db_;
    bool activa_ = false;
    std::vector<std::pair<std::string, std::int64_t>> ajustes_;
};

// The statements of one saving command, prepared once per call and rebound for every row.
class Almacen {
public:
    explicit Almacen(sqlite3* db) : db_(db) {}

    // With `protegido`, each CFDI goes in under its own savepoint, kept when it succeeds and undone
    // when it fails. Without, the caller undoes the whole transaction on any failure.
    template <class F>
    Res<void> atomico(bool protegido, F&& escribir) {
        if (!protegido) return escribir();
        if (auto r = ejecutar_sql(sp_, "SAVEPOINT cfdi"); !r) return r;
        auto r = escribir();
        if (r) return ejecutar_sql(release_, "RELEASE cfdi");
        // Some failures (a full disk, an I/O error) make SQLite roll back the whole transaction
        // by itself; then there is no savepoint left to undo.
        if (!sqlite3_get_autocommit(db_)) {
            // Should the savepoint itself not undo, the whole transaction goes: a CFDI is never
            // committed with only some of its rows.
            if (auto d = ejecutar_sql(rollback_, "ROLLBACK TO cfdi"); !d) (void)ejecutar_lote(db_, "ROLLBACK");
            else (void)ejecutar_sql(release_, "RELEASE cfdi");
        }
        return r;
    }

    bool transaccion_viva() const { return !sqlite3_get_autocommit(db_); }

    Res<bool> insertar_cabecera(const Cfdi& c, bool ignorar) {
        auto& s = ignorar ? ins_cfdi_ignorar_ : ins_cfdi_;
        if (!s) {
            std::string sql = ignorar ? "INSERT OR IGNORE" : "INSERT";
            sql += " INTO cfdi (" + lista_columnas<Cfdi>() + ") VALUES (" + marcas(num_columnas<Cfdi>()) + ")";
            if (auto r = preparar(s, sql); !r) return fallo(r.error());
        }
        Vinculador v{s->get()};
        v.fila(c);
        if (auto r = tras_vincular(*s, v); !r) return fallo(r.error());
        return sqlite3_changes(db_) > 0;
    }

    Res<void> actualizar_cabecera(const Cfdi& c) {
        if (!upd_cfdi_) {
            // Parameter ?i is the i-th column; uuid (?1) finds the row, and the stored status
            // stays: a cancellation recorded since is not undone by the file.
            std::string sql = "UPDATE cfdi SET ";
            int i = 0;
            bool primera = true;
            por_columna<Cfdi>([&](std::string_view n, auto) {
                ++i;
                if (n == "uuid" || n == "estatus") return;
                sql += (primera ? "" : ", ") + std::string(n) + "=?" + std::to_string(i);
                primera = false;
            });
            sql += " WHERE uuid=?1";
            if (auto r = preparar(upd_cfdi_, sql); !r) return r;
        }
        Vinculador v{upd_cfdi_->get()};
        v.fila(c);
        return tras_vincular(*upd_cfdi_, v);
    }

    // A failure of the test counts as absence: the insert that follows then reports it.
    bool presente(const std::string& uuid) {
        if (!existe_ && !preparar(existe_, "SELECT 1 FROM cfdi WHERE uuid = ?1")) return false;
        sqlite3_stmt* st = existe_->get();
        sqlite3_bind_text(st, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_STATIC);
        const bool hay = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_reset(st);
        return hay;
    }

    Res<void> borrar_partes(const std::string& uuid) {
        static constexpr TablaParte tablas[] = {T_IMPUESTO, T_CONCEPTO, T_NOMINA, T_PERCEPCION, T_DEDUCCION, T_PAGO};
        for (std::size_t i = 0; i < 6; ++i) {
            if (!borrar_[i]) {
                const std::string sql =
                    std::string("DELETE FROM ") + tablas[i].nombre + " WHERE " + tablas[i].clave + " = ?1";
                if (auto r = preparar(borrar_[i], sql); !r) return r;
            }
            sqlite3_stmt* st = borrar_[i]->get();
            sqlite3_bind_text(st, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_STATIC);
            if (auto r = ejecutar_paso(db_, st); !r) return r;
        }
        return {};
    }

    Res<void> escribir_partes(const Cfdi& c, bool ignorar_nomina) {
        if (auto r = insertar_filas(T_IMPUESTO, c.uuid, c.impuestos); !r) return r;
        if (auto r = insertar_filas(T_CONCEPTO, c.uuid, c.conceptos); !r) return r;
        if (c.nomina) {
            const auto& n = *c.nomina;
            auto& s = ignorar_nomina ? ins_nom_ignorar_ : ins_nom_;
            if (!s) {
                const std::string sql = std::string(ignorar_nomina ? "INSERT OR IGNORE" : "INSERT") +
                                        " INTO nomina_cfdi (uuid_cfdi, " + lista_columnas<NominaCfdi>() +
                                        ") VALUES (" + marcas(num_columnas<NominaCfdi>() + 1) + ")";
                if (auto r = preparar(s, sql); !r) return r;
            }
            Vinculador v{s->get()};
            v(c.uuid);
            v.fila(n);
            if (auto r = tras_vincular(*s, v); !r) return r;
            if (auto r = insertar_filas(T_PERCEPCION, c.uuid, n.percepciones); !r) return r;
            if (auto r = insertar_filas(T_DEDUCCION, c.uuid, n.deducciones); !r) return r;
        }
        return insertar_filas(T_PAGO, c.uuid, c.pagos);
    }

private:
    static std::string marcas(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += i ? ",?" : "?";
        return out;
    }

    Res<void> preparar(std::optional<Sentencia>& s, const std::string& sql) {
        auto r = Sentencia::preparar(db_, sql);
        if (!r) return fallo(r.error());
        s.emplace(std::move(*r));
        return {};
    }
    Res<void> ejecutar_sql(std::optional<Sentencia>& s, const char* sql) {
        if (!s)
            if (auto r = preparar(s, sql); !r) return r;
        return ejecutar_paso(db_, s->get());
    }
    Res<void> tras_vincular(Sentencia& s, const Vinculador& v) {
        if (v.rc != SQLITE_OK) {
            Res<void> r = fallo(error_sql_a_texto(db_));
            sqlite3_clear_bindings(s.get());
            return r;
        }
        return ejecutar_paso(db_, s.get());
    }

    // The rows of one part list. Up to LOTE rows go in one statement: a table with AUTOINCREMENT
    // rewrites its sequence once per statement, not once per row, and the rows still take their
    // ids in list order.
    static constexpr std::size_t LOTE = 16;
    template <class R>
    Res<void> insertar_filas(const TablaParte& t, const std::string& uuid, const std::vector<R>& filas) {
        auto& preparadas = lotes_[t.nombre];
        if (preparadas.empty()) preparadas.resize(LOTE);
        for (std::size_t i = 0; i < filas.size(); i += LOTE) {
            const std::size_t k = std::min(LOTE, filas.size() - i);
            auto& s = preparadas[k - 1];
            if (!s) {
                std::string sql = std::string("INSERT INTO ") + t.nombre + " (" + t.clave + ", " +
                                  lista_columnas<R>() + ") VALUES ";
                const std::string una = "(" + marcas(num_columnas<R>() + 1) + ")";
                for (std::size_t j = 0; j < k; ++j) sql += j ? "," + una : una;
                if (auto r = preparar(s, sql); !r) return r;
            }
            Vinculador v{s->get()};
            for (std::size_t j = i; j < i + k; ++j) {
                v(uuid);
                v.fila(filas[j]);
            }
            if (auto r = tras_vincular(*s, v); !r) return r;
        }
        return {};
    }

    sqlite3* db_;
    std::optional<Sentencia> sp_, release_, rollback_;
    std::optional<Sentencia> ins_cfdi_, ins_cfdi_ignorar_, upd_cfdi_, existe_, ins_nom_, ins_nom_ignorar_;
    std::optional<Sentencia> borrar_[6];
    std::map<std::string_view, std::vector<std::optional<Sentencia>>> lotes_;
};

// Saves every CFDI with `escribir_uno(almacen, cfdi, protegido)`. First all of them in one
// transaction without savepoints, the common case where nothing fails; should anything fail, that
// is undone entirely and the list is written again with a savepoint per CFDI, so the CFDIs before
// the failing one are committed whole, it is left out whole, and the failure's text is the answer.
// A commit that fails answers with its own text.
// `al_empezar` runs before each pass (the counts start again).
template <class G, class F>
Res<void> guardar_todos(sqlite3* db, const std::vector<Cfdi>& cfdis, G&& al_empezar, F&& escribir_uno) {
    Transaccion t(db);
    for (bool protegido : {false, true}) {
        if (auto r = t.abrir(); !r) return r;
        al_empezar();
        Almacen a(db);
        Res<void> r;
        for (const auto& c : cfdis) {
            r = a.atomico(protegido, [&] { return escribir_uno(a, c); });
            if (!r) break;
        }
        if (r) return t.confirmar();
        // On a damaged file nothing of the command is kept: a second pass would only meet the
        // damage again, after writing more onto it.
        if (texto_base_danada(r.error())) return r;
        if (!protegido) {
            t.deshacer();
            continue;
        }
        if (a.transaccion_viva()) (void)t.confirmar();
        return r;
    }
    return {};
}

}  // namespace

namespace {

Res<void> guardar_uno(Almacen& a, const Cfdi& c, std::uint64_t& nuevos) {
    auto insertado = a.insertar_cabecera(c, true);
    if (!insertado) return fallo(insertado.error());
    if (!*insertado) return {};  // already stored: left exactly as it is
    if (auto p = a.escribir_partes(c, true); !p) return p;
    ++nuevos;
    return {};
}

}  // namespace

Res<std::uint64_t> guardar_cfdis(EstadoApp& estado, const std::vector<Cfdi>& cfdis) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    if (cfdis.empty()) return std::uint64_t{0};
    std::uint64_t nuevos = 0;
    auto r = guardar_todos(
        g->db(), cfdis, [&] { nuevos = 0; }, [&](Almacen& a, const Cfdi& c) { return guardar_uno(a, c, nuevos); });
    if (!r) return fallo(r.error());
    return nuevos;
}

std::optional<std::uint64_t> guardar_cfdis_de_texto(EstadoApp& estado, const Peticion& p) {
    const std::string* texto = p.args.texto();
    if (!texto) return std::nullopt;
    auto g = estado.bloquear();
    if (!g) return std::nullopt;
    Transaccion t(g->db());
    if (!t.abrir()) return std::nullopt;
    Almacen a(g->db());
    std::uint64_t nuevos = 0;
    bool visto = false;
    LectorJson l(*texto);
    l.saltar_bom();
    bool vacio = false;
    if (!l.abrir_objeto(vacio) || vacio) return std::nullopt;
    for (bool mas = true; mas;) {
        std::string_view clave;
        if (!l.leer_clave(clave)) return std::nullopt;
        if (clave != "cfdis") {
            if (!l.saltar_valor()) return std::nullopt;
        } else {
            // A repeated member is left to the parsed value, which keeps the last one.
            if (visto) return std::nullopt;
            visto = true;
            bool lista_vacia = false;
            if (!l.abrir_lista(lista_vacia)) return std::nullopt;
            for (bool otro = !lista_vacia; otro;) {
                Cfdi c;
                if (!l.leer(c) || !guardar_uno(a, c, nuevos) || !l.tras_elemento(otro)) return std::nullopt;
            }
        }
        if (!l.tras_miembro(mas)) return std::nullopt;
    }
    if (!visto || !l.al_final() || !t.confirmar()) return std::nullopt;
    return nuevos;
}

void ResultadoImportacion::serialize(EscritorJson& w) const {
    w.abrir_lista();
    w.sin_signo(nuevos);
    w.sin_signo(actualizados);
    w.abrir_lista();
    for (const auto& o : omitidos) w.texto(o);
    w.cerrar_lista();
    w.cerrar_lista();
}

namespace {

Res<void> reimportar_uno(Almacen& a, const Cfdi& c, ResultadoImportacion& cuentas) {
    const bool estaba = a.presente(c.uuid);
    if (estaba) {
        if (auto u = a.actualizar_cabecera(c); !u) return u;
    } else {
        if (auto i = a.insertar_cabecera(c, false); !i) return fallo(i.error());
    }
    if (auto b = a.borrar_partes(c.uuid); !b) return b;
    if (auto p = a.escribir_partes(c, false); !p) return p;
    ++(estaba ? cuentas.actualizados : cuentas.nuevos);
    return {};
}

}  // namespace

Res<ResultadoImportacion> reimportar_directorio(EstadoApp& estado, const std::string& dir) {
    auto archivos = listar_xml(dir);
    if (!archivos) return fallo(archivos.error());
    // Each document is written as soon as its turn comes and dropped, so a folder of large
    // documents never sits in memory whole; the lock is held while the folder is read.
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    ResultadoImportacion cuentas;
    if (archivos->empty()) return cuentas;
    // As guardar_todos does: one transaction without savepoints; should anything fail, it is
    // undone and the folder read again with a savepoint per CFDI.
    Transaccion t(g->db());
    for (bool protegido : {false, true}) {
        if (auto r = t.abrir(); !r) return fallo(r.error());
        cuentas = ResultadoImportacion{};
        // A UUID met a second time in the same folder is a copy of a file already read: the first
        // copy is kept, and the copy is reported as left out rather than counted as an update.
        std::unordered_map<std::string, std::size_t> vistos;
        Almacen a(g->db());
        Res<void> r;
        leer_en_orden(*archivos, [&](std::size_t i, CfdiLeido&& c) {
            if (!c) {
                cuentas.omitidos.push_back(omision((*archivos)[i], c.error().texto));
                return true;
            }
            if (auto [it, nuevo] = vistos.try_emplace(c->uuid, i); !nuevo) {
                cuentas.omitidos.push_back(utf8_para_mostrar((*archivos)[i]) + ": UUID repetido, ya leído de " +
                                           utf8_para_mostrar((*archivos)[it->second]));
                return true;
            }
            c->estatus = "Vigente";
            r = a.atomico(protegido, [&] { return reimportar_uno(a, *c, cuentas); });
            return static_cast<bool>(r);
        });
        if (r) {
            if (auto f = t.confirmar(); !f) return fallo(f.error());
            return cuentas;
        }
        // On a damaged file nothing of the command is kept.
        if (texto_base_danada(r.error())) return fallo(r.error());
        if (!protegido) {
            t.deshacer();
            continue;
        }
        if (a.transaccion_viva()) (void)t.confirmar();
        return fallo(r.error());
    }
    return cuentas;
}

Res<std::vector<Cfdi>> leer_arg_cfdis(const Peticion& p) { return leer_arg<std::vector<Cfdi>>(p, "cfdis"); }

// ---------------------------------------------------------------------------------------------
// Wrappers

namespace comandos {

void guardar_cfdis(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    if (auto n = guardar_cfdis_de_texto(*estado, l.peticion)) return responder(l, Res<std::uint64_t>(*n));
    CORVAN_LEER(cfdis, leer_arg_cfdis(l.peticion));
    responder(l, ::corvan::guardar_cfdis(*estado, cfdis));
}

void reimportar_directorio(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(dir, leer_arg_ruta(l.peticion, "dirPath"));
    responder(l, ::corvan::reimportar_directorio(*estado, dir));
}

}  // namespace comandos

}  // namespace corvan
