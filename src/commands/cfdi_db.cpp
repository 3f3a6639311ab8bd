// CFDI import and storage: parsing files and folders, saving, re-importing, list and detail.
#include "commands/cfdi_db.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfdi/leer_cfdi_xml.h"
#include "commands/comandos.h"

namespace corvan {

namespace fs = std::filesystem;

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
    std::string texto;
    if (auto r = leer_texto_utf8(ruta, texto); !r) return fallo("No se pudo leer " + ruta + ": " + r.error());
    return leer_cfdi_xml(texto);
}

namespace {

// The text after the last dot of a file name; a name whose only dot leads has none.
bool extension_xml(std::string_view nombre) {
    const auto p = nombre.rfind('.');
    if (p == std::string_view::npos || p == 0) return false;
    return nombre.substr(p + 1) == "xml";
}

struct CierreDir {
    void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

Res<std::vector<Cfdi>> parsear_directorio(const std::string& dir, std::vector<std::string>* omitidos,
                                          std::vector<std::string>* rutas) {
    std::error_code ec;
    const auto estado = fs::status(dir, ec);
    if (ec || !fs::exists(estado)) return fallo("Directorio no encontrado: " + dir);
    std::unique_ptr<DIR, CierreDir> d(::opendir(dir.c_str()));
    if (!d) return fallo(descripcion_errno(errno));

    auto omitir = [&](const std::string& ruta, const std::string& razon) {
        std::string texto = ruta + ": " + razon;
        // One line per file, whatever the file's name or the document put in the text.
        std::string linea = texto;
        for (char& c : linea)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        std::fprintf(stderr, "[parsear_directorio] %s\n", linea.c_str());
        if (omitidos) omitidos->push_back(std::move(texto));
    };

    std::vector<Cfdi> cfdis;
    std::string texto;  // one buffer for every file of the folder
    const fs::path base(dir);
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) {
            if (errno != 0) return fallo(descripcion_errno(errno));
            break;
        }
        const std::string_view nombre(e->d_name);
        if (nombre == "." || nombre == ".." || !extension_xml(nombre)) continue;
        const std::string ruta = (base / e->d_name).string();
        if (auto r = leer_texto_utf8(ruta, texto); !r) {
            omitir(ruta, r.error());
            continue;
        }
        auto c = leer_cfdi_xml(texto);
        if (!c) {
            omitir(ruta, c.error());
            continue;
        }
        c->estatus = "Vigente";
        cfdis.push_back(std::move(*c));
        if (rutas) rutas->push_back(ruta);
    }
    return cfdis;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

template <class T>
Res<void> vincular_uno(Sentencia& s, int i, const T& v) {
    if constexpr (std::is_same_v<T, std::uint32_t>) return s.vincular(i, static_cast<std::int64_t>(v));
    else return s.vincular(i, v);
}

template <class... A>
Res<void> vincular_todo(Sentencia& s, const A&... valores) {
    Res<void> r;
    int i = 0;
    ((r = r ? vincular_uno(s, ++i, valores) : r), ...);
    return r;
}

// One transaction for a whole command: every CFDI goes in under its own savepoint, so a failure
// undoes that CFDI alone and the ones before it are committed. Leaving without confirming rolls
// everything back, so the connection is never left inside a transaction.
class Transaccion {
public:
    explicit Transaccion(sqlite3* db) : db_(db) {}
    Transaccion(const Transaccion&) = delete;
    ~Transaccion() {
        if (activa_ && !sqlite3_get_autocommit(db_)) (void)ejecutar_lote(db_, "ROLLBACK");
        for (const auto& [pragma, valor] : ajustes_)
            (void)ejecutar_lote(db_, ("PRAGMA " + pragma + " = " + std::to_string(valor)).c_str());
    }
    Res<void> abrir() {
        // Each savepoint keeps the original of every page its CFDI touches in a sub-journal;
        // held in memory it is a few pages per CFDI, as a temporary file it is a system call
        // per page.
        ajustar("temp_store", 2);
        // Keys are UUIDs, so every index takes its rows at random places: with the default 2 MB
        // of page cache a large import keeps reading back pages it has just written.
        ajustar("cache_size", -65536);
        auto r = ejecutar_lote(db_, "BEGIN IMMEDIATE");
        if (r) activa_ = true;
        return r;
    }
    Res<void> confirmar() {
        auto r = ejecutar_lote(db_, "COMMIT");
        if (r) activa_ = false;
        return r;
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

    sqlite3* db() const { return db_; }

    // Runs `escribir` inside a savepoint: kept when it succeeds, undone when it fails.
    template <class F>
    Res<void> atomico(F&& escribir) {
        if (auto r = ejecutar(sp_, "SAVEPOINT cfdi"); !r) return r;
        auto r = escribir();
        if (r) return ejecutar(release_, "RELEASE cfdi");
        // Some failures (a full disk, an I/O error) make SQLite roll back the whole transaction
        // by itself; then there is no savepoint left to undo.
        if (!sqlite3_get_autocommit(db_)) {
            // Should the savepoint itself not undo, the whole transaction goes: a CFDI is never
            // committed with only some of its rows.
            if (auto d = ejecutar(rollback_, "ROLLBACK TO cfdi"); !d) (void)ejecutar_lote(db_, "ROLLBACK");
            else (void)ejecutar(release_, "RELEASE cfdi");
        }
        return r;
    }

    bool transaccion_viva() const { return !sqlite3_get_autocommit(db_); }

    Res<bool> insertar_cabecera(const Cfdi& c, bool ignorar) {
        const char* sql_ignorar =
            "INSERT OR IGNORE INTO cfdi (uuid, tipo, estatus, version, fecha, fecha_timbrado, rfc_emisor, "
            "nombre_emisor, rfc_receptor, nombre_receptor, uso_cfdi, subtotal, descuento, total, moneda, "
            "tipo_cambio, metodo_pago, forma_pago, condiciones_pago, lugar_expedicion, serie, folio) "
            "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22)";
        const char* sql_plano =
            "INSERT INTO cfdi (uuid, tipo, estatus, version, fecha, fecha_timbrado, rfc_emisor, "
            "nombre_emisor, rfc_receptor, nombre_receptor, uso_cfdi, subtotal, descuento, total, moneda, "
            "tipo_cambio, metodo_pago, forma_pago, condiciones_pago, lugar_expedicion, serie, folio) "
            "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22)";
        auto s = sentencia(ignorar ? ins_cfdi_ignorar_ : ins_cfdi_, ignorar ? sql_ignorar : sql_plano);
        if (!s) return fallo(s.error());
        if (auto r = vincular_todo(**s, c.uuid, c.tipo, c.estatus, c.version, c.fecha, c.fecha_timbrado,
                                   c.rfc_emisor, c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.uso_cfdi,
                                   c.subtotal, c.descuento, c.total, c.moneda, c.tipo_cambio, c.metodo_pago,
                                   c.forma_pago, c.condiciones_pago, c.lugar_expedicion, c.serie, c.folio);
            !r)
            return fallo(r.error());
        if (auto r = (*s)->ejecutar(); !r) return fallo(r.error());
        return sqlite3_changes(db_) > 0;
    }

    Res<void> actualizar_cabecera(const Cfdi& c) {
        auto s = sentencia(upd_cfdi_,
                           "UPDATE cfdi SET tipo=?2, version=?3, fecha=?4, fecha_timbrado=?5, rfc_emisor=?6, "
                           "nombre_emisor=?7, rfc_receptor=?8, nombre_receptor=?9, uso_cfdi=?10, subtotal=?11, "
                           "descuento=?12, total=?13, moneda=?14, tipo_cambio=?15, metodo_pago=?16, "
                           "forma_pago=?17, condiciones_pago=?18, lugar_expedicion=?19, serie=?20, folio=?21 "
                           "WHERE uuid=?1");
        if (!s) return fallo(s.error());
        if (auto r = vincular_todo(**s, c.uuid, c.tipo, c.version, c.fecha, c.fecha_timbrado, c.rfc_emisor,
                                   c.nombre_emisor, c.rfc_receptor, c.nombre_receptor, c.uso_cfdi, c.subtotal,
                                   c.descuento, c.total, c.moneda, c.tipo_cambio, c.metodo_pago, c.forma_pago,
                                   c.condiciones_pago, c.lugar_expedicion, c.serie, c.folio);
            !r)
            return r;
        return (*s)->ejecutar();
    }

    // A failure of the test counts as absence: the insert that follows then reports it.
    bool presente(const std::string& uuid) {
        auto s = sentencia(existe_, "SELECT 1 FROM cfdi WHERE uuid = ?1");
        if (!s || !(*s)->vincular(1, uuid)) return false;
        auto fila = (*s)->paso();
        const bool hay = fila && *fila;
        (void)(*s)->reiniciar();
        return hay;
    }

    Res<void> borrar_partes(const std::string& uuid) {
        static constexpr const char* sqls[] = {
            "DELETE FROM impuesto_cfdi WHERE uuid_cfdi = ?1",
            "DELETE FROM concepto_cfdi WHERE uuid_cfdi = ?1",
            "DELETE FROM nomina_cfdi WHERE uuid_cfdi = ?1",
            "DELETE FROM nomina_percepcion WHERE uuid_cfdi = ?1",
            "DELETE FROM nomina_deduccion WHERE uuid_cfdi = ?1",
            "DELETE FROM pago_documento WHERE uuid_cfdi_pago = ?1",
        };
        for (std::size_t i = 0; i < 6; ++i) {
            auto s = sentencia(borrar_[i], sqls[i]);
            if (!s) return fallo(s.error());
            if (auto r = (*s)->vincular(1, uuid); !r) return r;
            if (auto r = (*s)->ejecutar(); !r) return r;
        }
        return {};
    }

    Res<void> escribir_partes(const Cfdi& c, bool ignorar_nomina) {
        for (const auto& i : c.impuestos) {
            auto s = sentencia(ins_imp_,
                               "INSERT INTO impuesto_cfdi (uuid_cfdi, tipo, traslado_retencion, tasa, importe, "
                               "base_impuesto) VALUES (?1,?2,?3,?4,?5,?6)");
            if (!s) return fallo(s.error());
            if (auto r = vincular_todo(**s, c.uuid, i.tipo, i.traslado_retencion, i.tasa, i.importe,
                                       i.base_impuesto);
                !r)
                return r;
            if (auto r = (*s)->ejecutar(); !r) return r;
        }
        for (const auto& k : c.conceptos) {
            auto s = sentencia(ins_con_,
                               "INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad, "
                               "clave_unidad, unidad, valor_unitario, importe, descuento) "
                               "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)");
            if (!s) return fallo(s.error());
            if (auto r = vincular_todo(**s, c.uuid, k.clave_prod_serv, k.descripcion, k.cantidad, k.clave_unidad,
                                       k.unidad, k.valor_unitario, k.importe, k.descuento);
                !r)
                return r;
            if (auto r = (*s)->ejecutar(); !r) return r;
        }
        if (c.nomina) {
            const auto& n = *c.nomina;
            const char* sql_ignorar =
                "INSERT OR IGNORE INTO nomina_cfdi (uuid_cfdi, version_nomina, tipo_nomina, fecha_pago, "
                "fecha_inicial_pago, fecha_final_pago, num_dias_pagados, total_percepciones, total_deducciones, "
                "total_otros_pagos, rfc_patron, curp_trabajador, num_seguridad_social, tipo_contrato, tipo_jornada, "
                "salario_base, salario_diario_integrado) "
                "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)";
            const char* sql_plano =
                "INSERT INTO nomina_cfdi (uuid_cfdi, version_nomina, tipo_nomina, fecha_pago, "
                "fecha_inicial_pago, fecha_final_pago, num_dias_pagados, total_percepciones, total_deducciones, "
                "total_otros_pagos, rfc_patron, curp_trabajador, num_seguridad_social, tipo_contrato, tipo_jornada, "
                "salario_base, salario_diario_integrado) "
                "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)";
            auto s = sentencia(ins_nom_, ignorar_nomina ? sql_ignorar : sql_plano);
            if (!s) return fallo(s.error());
            if (auto r = vincular_todo(**s, c.uuid, n.version_nomina, n.tipo_nomina, n.fecha_pago,
                                       n.fecha_inicial_pago, n.fecha_final_pago, n.num_dias_pagados,
                                       n.total_percepciones, n.total_deducciones, n.total_otros_pagos, n.rfc_patron,
                                       n.curp_trabajador, n.num_seguridad_social, n.tipo_contrato, n.tipo_jornada,
                                       n.salario_base, n.salario_diario_integrado);
                !r)
                return r;
            if (auto r = (*s)->ejecutar(); !r) return r;
            for (const auto& p : n.percepciones) {
                auto sp = sentencia(ins_per_,
                                    "INSERT INTO nomina_percepcion (uuid_cfdi, tipo_percepcion, concepto, "
                                    "importe_gravado, importe_exento) VALUES (?1,?2,?3,?4,?5)");
                if (!sp) return fallo(sp.error());
                if (auto r = vincular_todo(**sp, c.uuid, p.tipo_percepcion, p.concepto, p.importe_gravado,
                                           p.importe_exento);
                    !r)
                    return r;
                if (auto r = (*sp)->ejecutar(); !r) return r;
            }
            for (const auto& d : n.deducciones) {
                auto sd = sentencia(ins_ded_,
                                    "INSERT INTO nomina_deduccion (uuid_cfdi, tipo_deduccion, concepto, importe) "
                                    "VALUES (?1,?2,?3,?4)");
                if (!sd) return fallo(sd.error());
                if (auto r = vincular_todo(**sd, c.uuid, d.tipo_deduccion, d.concepto, d.importe); !r) return r;
                if (auto r = (*sd)->ejecutar(); !r) return r;
            }
        }
        for (const auto& p : c.pagos) {
            auto s = sentencia(ins_pago_,
                               "INSERT INTO pago_documento (uuid_cfdi_pago, uuid_doc, num_parcialidad, "
                               "imp_saldo_ant, imp_pagado, imp_saldo_insoluto, moneda_dr, fecha_pago) "
                               "VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
            if (!s) return fallo(s.error());
            if (auto r = vincular_todo(**s, c.uuid, p.uuid_doc, p.num_parcialidad, p.imp_saldo_ant, p.imp_pagado,
                                       p.imp_saldo_insoluto, p.moneda_dr, p.fecha_pago);
                !r)
                return r;
            if (auto r = (*s)->ejecutar(); !r) return r;
        }
        return {};
    }

private:
    // Prepares on first use; later uses reset the statement and clear its parameters.
    Res<Sentencia*> sentencia(std::optional<Sentencia>& s, const char* sql) {
        if (s) {
            sqlite3_reset(s->get());
            sqlite3_clear_bindings(s->get());
            return &*s;
        }
        auto r = Sentencia::preparar(db_, sql);
        if (!r) return fallo(r.error());
        s.emplace(std::move(*r));
        return &*s;
    }
    Res<void> ejecutar(std::optional<Sentencia>& s, const char* sql) {
        auto st = sentencia(s, sql);
        if (!st) return fallo(st.error());
        return (*st)->ejecutar();
    }

    sqlite3* db_;
    std::optional<Sentencia> sp_, release_, rollback_;
    std::optional<Sentencia> ins_cfdi_, ins_cfdi_ignorar_, upd_cfdi_, existe_;
    std::optional<Sentencia> ins_imp_, ins_con_, ins_nom_, ins_per_, ins_ded_, ins_pago_;
    std::optional<Sentencia> borrar_[6];
};

// Ends a saving command: on the first failure, what the savepoints kept is committed and the
// failure's text is the answer; a commit that fails answers with its own text.
template <class T>
Res<T> cerrar(Transaccion& t, Almacen& a, Res<void> resultado, T valor) {
    if (!resultado) {
        if (a.transaccion_viva()) (void)t.confirmar();
        return fallo(resultado.error());
    }
    if (auto r = t.confirmar(); !r) return fallo(r.error());
    return valor;
}

}  // namespace

Res<std::uint64_t> guardar_cfdis(EstadoApp& estado, const std::vector<Cfdi>& cfdis) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    if (cfdis.empty()) return std::uint64_t{0};
    Transaccion t(g->db());
    if (auto r = t.abrir(); !r) return fallo(r.error());
    Almacen a(g->db());
    std::uint64_t nuevos = 0;
    Res<void> r;
    for (const auto& c : cfdis) {
        r = a.atomico([&]() -> Res<void> {
            auto insertado = a.insertar_cabecera(c, true);
            if (!insertado) return fallo(insertado.error());
            if (!*insertado) return {};  // already stored: left exactly as it is
            if (auto p = a.escribir_partes(c, true); !p) return p;
            ++nuevos;
            return {};
        });
        if (!r) break;
    }
    return cerrar(t, a, std::move(r), nuevos);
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

Res<ResultadoImportacion> reimportar_directorio(EstadoApp& estado, const std::string& dir) {
    ResultadoImportacion cuentas;
    std::vector<std::string> rutas;
    auto cfdis = parsear_directorio(dir, &cuentas.omitidos, &rutas);
    if (!cfdis) return fallo(cfdis.error());
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    if (cfdis->empty()) return cuentas;
    Transaccion t(g->db());
    if (auto r = t.abrir(); !r) return fallo(r.error());
    Almacen a(g->db());
    // A UUID met a second time in the same folder is a copy of a file already read: the first copy
    // is kept, and the copy is reported as left out rather than counted as an update.
    std::unordered_map<std::string, std::size_t> vistos;
    Res<void> r;
    for (std::size_t i = 0; i < cfdis->size(); ++i) {
        const Cfdi& c = (*cfdis)[i];
        if (auto [it, nuevo] = vistos.try_emplace(c.uuid, i); !nuevo) {
            cuentas.omitidos.push_back(rutas[i] + ": UUID repetido, ya leído de " + rutas[it->second]);
            continue;
        }
        r = a.atomico([&]() -> Res<void> {
            const bool estaba = a.presente(c.uuid);
            if (estaba) {
                if (auto u = a.actualizar_cabecera(c); !u) return u;
            } else {
                if (auto ins = a.insertar_cabecera(c, false); !ins) return fallo(ins.error());
            }
            if (auto b = a.borrar_partes(c.uuid); !b) return b;
            if (auto p = a.escribir_partes(c, false); !p) return p;
            ++(estaba ? cuentas.actualizados : cuentas.nuevos);
            return {};
        });
        if (!r) break;
    }
    return cerrar(t, a, std::move(r), std::move(cuentas));
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

constexpr const char* COLUMNAS_CABECERA =
    "SELECT uuid, version, tipo, estatus, serie, folio, fecha, fecha_timbrado, rfc_emisor, nombre_emisor, "
    "lugar_expedicion, rfc_receptor, nombre_receptor, uso_cfdi, subtotal, descuento, total, moneda, tipo_cambio, "
    "metodo_pago, forma_pago, condiciones_pago ";

// Reads column `col` into `destino` by the destination's kind; the first failure wins.
struct LectorFila {
    Sentencia& s;
    std::optional<std::string> error;

    void operator()(int col, std::string& d) {
        if (error) return;
        auto v = s.texto(col);
        if (v) d = std::move(*v);
        else error = std::move(v.error());
    }
    void operator()(int col, std::optional<std::string>& d) {
        if (error) return;
        auto v = s.texto_opcional(col);
        if (v) d = std::move(*v);
        else error = std::move(v.error());
    }
    void operator()(int col, double& d) {
        if (error) return;
        auto v = s.numero(col);
        if (v) d = *v;
        else error = std::move(v.error());
    }
    void operator()(int col, std::uint32_t& d) {
        if (error) return;
        auto v = s.u32(col);
        if (v) d = *v;
        else error = std::move(v.error());
    }
    template <class... T>
    Res<void> leer(T&... destinos) {
        int col = 0;
        ((*this)(col++, destinos), ...);
        if (error) return fallo(*error);
        return {};
    }
};

Res<Cfdi> leer_cabecera(Sentencia& s) {
    Cfdi c;
    LectorFila f{s, {}};
    if (auto r = f.leer(c.uuid, c.version, c.tipo, c.estatus, c.serie, c.folio, c.fecha, c.fecha_timbrado,
                        c.rfc_emisor, c.nombre_emisor, c.lugar_expedicion, c.rfc_receptor, c.nombre_receptor,
                        c.uso_cfdi, c.subtotal, c.descuento, c.total, c.moneda, c.tipo_cambio, c.metodo_pago,
                        c.forma_pago, c.condiciones_pago);
        !r)
        return fallo(r.error());
    return c;
}

// Runs a part query for one CFDI and appends each row, read by `leer_fila`, to `lista`.
template <class T, class F>
Res<void> leer_partes(sqlite3* db, const char* sql, const std::string& uuid, std::vector<T>& lista, F leer_fila) {
    auto s = Sentencia::preparar(db, sql);
    if (!s) return fallo(s.error());
    if (auto r = s->vincular(1, uuid); !r) return r;
    for (;;) {
        auto fila = s->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) return {};
        T elem{};
        LectorFila f{*s, {}};
        if (auto r = leer_fila(f, elem); !r) return r;
        lista.push_back(std::move(elem));
    }
}

}  // namespace

Res<std::vector<Cfdi>> obtener_cfdis(EstadoApp& estado) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    auto s = Sentencia::preparar(g->db(), std::string(COLUMNAS_CABECERA) + "FROM cfdi ORDER BY fecha DESC");
    if (!s) return fallo(s.error());
    std::vector<Cfdi> lista;
    for (;;) {
        auto fila = s->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        auto c = leer_cabecera(*s);
        if (!c) return fallo(c.error());
        lista.push_back(std::move(*c));
    }
    return lista;
}

Res<Cfdi> obtener_cfdi_detalle(EstadoApp& estado, const std::string& uuid) {
    auto g = estado.bloquear();
    if (!g) return fallo(g.error());
    sqlite3* db = g->db();

    auto cabecera = [&]() -> Res<Cfdi> {
        auto s = Sentencia::preparar(db, std::string(COLUMNAS_CABECERA) + "FROM cfdi WHERE uuid = ?1");
        if (!s) return fallo(s.error());
        if (auto r = s->vincular(1, uuid); !r) return fallo(r.error());
        auto fila = s->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) return fallo("Query returned no rows");
        return leer_cabecera(*s);
    }();
    if (!cabecera) return fallo("CFDI no encontrado: " + cabecera.error());
    Cfdi c = std::move(*cabecera);

    if (auto r = leer_partes(db,
                             "SELECT tipo, traslado_retencion, tasa, importe, base_impuesto FROM impuesto_cfdi "
                             "WHERE uuid_cfdi = ?1",
                             uuid, c.impuestos,
                             [](LectorFila& f, ImpuestoCfdi& i) {
                                 return f.leer(i.tipo, i.traslado_retencion, i.tasa, i.importe, i.base_impuesto);
                             });
        !r)
        return fallo(r.error());
    if (auto r = leer_partes(db,
                             "SELECT clave_prod_serv, descripcion, cantidad, clave_unidad, unidad, valor_unitario, "
                             "importe, descuento FROM concepto_cfdi WHERE uuid_cfdi = ?1",
                             uuid, c.conceptos,
                             [](LectorFila& f, ConceptoCfdi& k) {
                                 return f.leer(k.clave_prod_serv, k.descripcion, k.cantidad, k.clave_unidad,
                                               k.unidad, k.valor_unitario, k.importe, k.descuento);
                             });
        !r)
        return fallo(r.error());

    // The complement's own row is best effort: any fault there means the CFDI shows without it.
    std::optional<NominaCfdi> nomina = [&]() -> std::optional<NominaCfdi> {
        auto s = Sentencia::preparar(
            db,
            "SELECT version_nomina, tipo_nomina, fecha_pago, fecha_inicial_pago, fecha_final_pago, num_dias_pagados, "
            "total_percepciones, total_deducciones, total_otros_pagos, rfc_patron, curp_trabajador, "
            "num_seguridad_social, tipo_contrato, tipo_jornada, salario_base, salario_diario_integrado "
            "FROM nomina_cfdi WHERE uuid_cfdi = ?1");
        if (!s || !s->vincular(1, uuid)) return std::nullopt;
        auto fila = s->paso();
        if (!fila || !*fila) return std::nullopt;
        NominaCfdi n;
        LectorFila f{*s, {}};
        if (!f.leer(n.version_nomina, n.tipo_nomina, n.fecha_pago, n.fecha_inicial_pago, n.fecha_final_pago,
                    n.num_dias_pagados, n.total_percepciones, n.total_deducciones, n.total_otros_pagos,
                    n.rfc_patron, n.curp_trabajador, n.num_seguridad_social, n.tipo_contrato, n.tipo_jornada,
                    n.salario_base, n.salario_diario_integrado))
            return std::nullopt;
        return n;
    }();
    if (nomina) {
        if (auto r = leer_partes(db,
                                 "SELECT tipo_percepcion, concepto, importe_gravado, importe_exento "
                                 "FROM nomina_percepcion WHERE uuid_cfdi = ?1",
                                 uuid, nomina->percepciones,
                                 [](LectorFila& f, NominaPercepcion& p) {
                                     return f.leer(p.tipo_percepcion, p.concepto, p.importe_gravado,
                                                   p.importe_exento);
                                 });
            !r)
            return fallo(r.error());
        if (auto r = leer_partes(db,
                                 "SELECT tipo_deduccion, concepto, importe FROM nomina_deduccion "
                                 "WHERE uuid_cfdi = ?1",
                                 uuid, nomina->deducciones,
                                 [](LectorFila& f, NominaDeduccion& d) {
                                     return f.leer(d.tipo_deduccion, d.concepto, d.importe);
                                 });
            !r)
            return fallo(r.error());
        c.nomina = std::move(nomina);
    }

    if (auto r = leer_partes(db,
                             "SELECT uuid_doc, num_parcialidad, imp_saldo_ant, imp_pagado, imp_saldo_insoluto, "
                             "moneda_dr, fecha_pago FROM pago_documento WHERE uuid_cfdi_pago = ?1",
                             uuid, c.pagos,
                             [](LectorFila& f, PagoDocRelacionado& p) {
                                 return f.leer(p.uuid_doc, p.num_parcialidad, p.imp_saldo_ant, p.imp_pagado,
                                               p.imp_saldo_insoluto, p.moneda_dr, p.fecha_pago);
                             });
        !r)
        return fallo(r.error());
    return c;
}

Res<std::vector<Cfdi>> leer_arg_cfdis(const Peticion& p) { return leer_arg<std::vector<Cfdi>>(p, "cfdis"); }

// ---------------------------------------------------------------------------------------------
// Wrappers

namespace comandos {

void parsear_xml(Llamada& l) {
    CORVAN_LEER(ruta, leer_arg_texto(l.peticion, "xmlPath"));
    responder(l, ::corvan::parsear_xml(ruta));
}

void parsear_directorio(Llamada& l) {
    CORVAN_LEER(dir, leer_arg_texto(l.peticion, "dirPath"));
    responder(l, ::corvan::parsear_directorio(dir));
}

void guardar_cfdis(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(cfdis, leer_arg_cfdis(l.peticion));
    responder(l, ::corvan::guardar_cfdis(*estado, cfdis));
}

void reimportar_directorio(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(dir, leer_arg_texto(l.peticion, "dirPath"));
    responder(l, ::corvan::reimportar_directorio(*estado, dir));
}

void obtener_cfdis(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    responder(l, ::corvan::obtener_cfdis(*estado));
}

void obtener_cfdi_detalle(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(uuid, leer_arg_texto(l.peticion, "uuid"));
    responder(l, ::corvan::obtener_cfdi_detalle(*estado, uuid));
}

}  // namespace comandos

}  // namespace corvan
