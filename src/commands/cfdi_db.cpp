// CFDI import and storage: parsing files and folders, saving, re-importing, list and detail.
#include "commands/cfdi_db.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>
#include <type_traits>
#include <optional>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfdi/leer_cfdi_archivo.h"
#include "cfdi/leer_cfdi_xml.h"
#include "commands/comandos.h"
#include "commands/lectura_directorio.h"
#include "commands/lista_cfdis.h"

namespace corvan {

namespace {

std::string descripcion_errno(int e) { return std::system_category().message(e); }

// The largest CFDI file read. Real ones stay far below (a global invoice with thousands of items
// is a few megabytes); the limit keeps a stray huge file from taking the machine's memory.
constexpr std::size_t LIMITE_ARCHIVO = std::size_t{256} << 20;
constexpr const char* TEXTO_DEMASIADO_GRANDE = "file too large (the limit is 256 MiB)";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Files and folders

Res<void> leer_texto_utf8(const std::string& ruta, std::string& buf) {
    // Non-blocking, so a FIFO that someone named *.xml cannot stall an import; regular files
    // read the same either way.
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fallo(descripcion_errno(errno));
    struct Cierre {
        int fd;
        ~Cierre() { ::close(fd); }
    } cierre{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fallo(descripcion_errno(errno));
    // A folder is read like a file and fails with the system's own text; devices and pipes have no
    // end to read to.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return fallo("not a regular file");
    const std::size_t esperado = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    if (esperado > LIMITE_ARCHIVO) return fallo(TEXTO_DEMASIADO_GRANDE);
    buf.resize(esperado + 1);  // one byte more to see the end without a second system call
    std::size_t leido = 0;
    for (;;) {
        if (leido == buf.size()) {
            if (buf.size() > LIMITE_ARCHIVO) return fallo(TEXTO_DEMASIADO_GRANDE);
            buf.resize(buf.size() * 2 + 4096);
        }
        const ssize_t n = ::read(fd, buf.data() + leido, buf.size() - leido);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            buf.clear();
            return fallo(descripcion_errno(e));
        }
        if (n == 0) break;
        leido += static_cast<std::size_t>(n);
    }
    buf.resize(leido);
    if (leido > LIMITE_ARCHIVO) return fallo(TEXTO_DEMASIADO_GRANDE);
    if (!es_utf8_valido(buf)) {
        buf.clear();
        return fallo("stream did not contain valid UTF-8");
    }
    return {};
}

Res<Cfdi> parsear_xml(const std::string& ruta) {
    auto c = leer_cfdi_archivo(ruta);
    if (!c) return fallo(c.error().al_leer ? "No se pudo leer " + ruta + ": " + c.error().texto : c.error().texto);
    return std::move(*c);
}

Res<std::vector<Cfdi>> parsear_directorio(const std::string& dir, std::vector<std::string>* omitidos,
                                          std::vector<std::string>* rutas) {
    auto archivos = listar_xml(dir);
    if (!archivos) return fallo(archivos.error());
    std::vector<Cfdi> cfdis;
    leer_en_orden(*archivos, [&](std::size_t i, CfdiLeido&& c) {
        if (!c) {
            std::string texto = omision((*archivos)[i], c.error().texto);
            if (omitidos) omitidos->push_back(std::move(texto));
            return true;
        }
        c->estatus = "Vigente";
        cfdis.push_back(std::move(*c));
        if (rutas) rutas->push_back(std::move((*archivos)[i]));
        return true;
    });
    return cfdis;
}

Res<TextoJson> parsear_directorio_json(const std::string& dir) {
    auto archivos = listar_xml(dir);
    if (!archivos) return fallo(archivos.error());
    // Each record becomes its text as soon as its turn comes and is dropped; the texts are joined
    // into a reply allocated once, each released as it is copied. The folder's documents are so
    // never held twice over, as records and as text.
    std::vector<std::string> partes;
    std::size_t total = 2;
    leer_en_orden(*archivos, [&](std::size_t i, CfdiLeido&& c) {
        if (!c) {
            omision((*archivos)[i], c.error().texto);
            return true;
        }
        c->estatus = "Vigente";
        // Room for about the file's size: a record's text seldom passes its document's, so a huge
        // one is not grown by copies of itself (one that does pass it grows as usual).
        struct stat st {};
        const std::size_t tam = ::stat((*archivos)[i].c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
        EscritorJson w(std::max<std::size_t>(2048, tam + 4096));
        escribir(w, *c);
        partes.push_back(std::move(w).str());
        total += partes.back().size() + (partes.size() > 1 ? 1 : 0);
        return true;
    });
    TextoJson out;
    // Filled from its end: the texts written last lie at the top of the heap, so each one released
    // goes back to the system at once instead of leaving a hole below the ones still held.
    out.texto.resize_and_overwrite(total, [&](char* b, std::size_t n) {
        std::size_t fin = n;
        b[--fin] = ']';
        for (std::size_t k = partes.size(); k-- > 0;) {
            fin -= partes[k].size();
            std::copy(partes[k].begin(), partes[k].end(), b + fin);
            std::string().swap(partes[k]);
            if (k > 0) b[--fin] = ',';
        }
        b[--fin] = '[';
        return n;
    });
    return out;
}

// ---------------------------------------------------------------------------------------------
// The stored form: the columns of each table are its record's stored fields, under the fields'
// own names and in the order of the record's field table.

namespace {

template <class M>
inline constexpr bool es_columna = std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>> ||
                                   std::is_same_v<M, double> || std::is_same_v<M, std::uint32_t>;

// The two fields of a Cfdi that have no column: every Cfdi read back carries them empty.
template <class R>
constexpr bool sin_columna(std::string_view) { return false; }
template <>
constexpr bool sin_columna<Cfdi>(std::string_view n) { return n == "sello_cfd" || n == "no_certificado_sat"; }

// Calls f(nombre, miembro) for each stored field of R, in table order.
template <class R, class F>
void por_columna(F&& f) {
    std::apply(
        [&](const auto&... c) {
            (
                [&] {
                    using M = std::remove_cvref_t<decltype(std::declval<R&>().*(c.miembro))>;
                    if constexpr (es_columna<M>)
                        if (!sin_columna<R>(c.nombre)) f(c.nombre, c.miembro);
                }(),
                ...);
        },
        R::campos());
}

template <class R>
std::string lista_columnas() {
    std::string out;
    por_columna<R>([&](std::string_view n, auto) {
        if (!out.empty()) out += ", ";
        out += n;
    });
    return out;
}

template <class R>
int num_columnas() {
    int n = 0;
    por_columna<R>([&](std::string_view, auto) { ++n; });
    return n;
}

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

// Runs a statement for its effect, leaving it reset.
Res<void> ejecutar_paso(sqlite3* db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    Res<void> r;
    if (rc == SQLITE_ROW) r = fallo("Execute returned results - did you mean to call query?");
    else if (rc != SQLITE_DONE) r = fallo(error_sql_a_texto(db));
    sqlite3_reset(st);
    return r;
}

// The part tables: name, the column that ties a row to its CFDI.
struct TablaParte {
    const char* nombre;
    const char* clave;
};
constexpr TablaParte T_IMPUESTO{"impuesto_cfdi", "uuid_cfdi"};
constexpr TablaParte T_CONCEPTO{"concepto_cfdi", "uuid_cfdi"};
constexpr TablaParte T_NOMINA{"nomina_cfdi", "uuid_cfdi"};
constexpr TablaParte T_PERCEPCION{"nomina_percepcion", "uuid_cfdi"};
constexpr TablaParte T_DEDUCCION{"nomina_deduccion", "uuid_cfdi"};
constexpr TablaParte T_PAGO{"pago_documento", "uuid_cfdi_pago"};

// ---------------------------------------------------------------------------------------------
// Writing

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

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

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

Res<std::vector<Cfdi>> leer_arg_cfdis(const Peticion& p) { return leer_arg<std::vector<Cfdi>>(p, "cfdis"); }

// ---------------------------------------------------------------------------------------------
// Wrappers

namespace comandos {

void parsear_xml(Llamada& l) {
    CORVAN_LEER(ruta, leer_arg_ruta(l.peticion, "xmlPath"));
    responder(l, ::corvan::parsear_xml(ruta));
}

void parsear_directorio(Llamada& l) {
    CORVAN_LEER(dir, leer_arg_ruta(l.peticion, "dirPath"));
    responder(l, parsear_directorio_json(dir));
}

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

void obtener_cfdis(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(rfc, leer_arg_opcional<std::string>(l.peticion, "rfc"));
    CORVAN_LEER(rango, leer_dias_lista(l.peticion));
    CORVAN_LEER(forma, leer_arg_opcional<std::string>(l.peticion, "forma"));
    if (forma && *forma == "columnas") return responder(l, obtener_cfdis_columnas(*estado, rfc, rango));
    if (forma && *forma != "filas") return responder_error(l, "forma: se esperaba \"filas\" o \"columnas\", no \"" + *forma + "\"");
    responder(l, ::corvan::obtener_cfdis(*estado, rfc, rango));
}

void obtener_cfdi_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(uuid, leer_arg_texto(l.peticion, "uuid"));
    responder(l, ::corvan::obtener_cfdi_detalle(*estado, uuid));
}

}  // namespace comandos

}  // namespace corvan
