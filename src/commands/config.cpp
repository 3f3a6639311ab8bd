// Settings, database facts and backup, opening a folder, and the folder of a SAT download.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archivo_temporal.h"
#include "commands/comandos.h"
#include "destino_escritura.h"
#include "model/resultados.h"
#include "ruta.h"

namespace corvan::comandos {

namespace fs = std::filesystem;

namespace {

// A path as text; bytes that are not UTF-8 become U+FFFD so the reply stays valid JSON text.
std::string ruta_a_texto(const fs::path& p) { return utf8_para_mostrar(p.native()); }

Res<std::optional<std::string>> cuerpo_get_config(EstadoApp& e, const std::string& clave) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(g->db(), "SELECT valor FROM configuracion WHERE clave = ?1");
    if (!st) return fallo(st.error());
    if (auto r = st->vincular(1, clave); !r) return fallo(r.error());
    auto fila = st->paso();
    if (!fila) return fallo(fila.error());
    if (!*fila) return std::optional<std::string>();
    auto v = st->texto(0);
    if (!v) return fallo(v.error());
    return std::optional<std::string>(std::move(*v));
}

Res<Nada> cuerpo_set_config(EstadoApp& e, const std::string& clave, const std::string& valor) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(
        g->db(), "INSERT OR REPLACE INTO configuracion (clave, valor, updated_at) VALUES (?1, ?2, datetime('now'))");
    if (!st) return fallo(st.error());
    if (auto r = st->vincular(1, clave); !r) return fallo(r.error());
    if (auto r = st->vincular(2, valor); !r) return fallo(r.error());
    if (auto r = st->ejecutar(); !r) return fallo(r.error());
    return Nada{};
}

Res<std::vector<std::pair<std::string, std::string>>> cuerpo_get_all_config(EstadoApp& e) {
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    auto st = Sentencia::preparar(g->db(), "SELECT clave, valor FROM configuracion ORDER BY clave");
    if (!st) return fallo(st.error());
    std::vector<std::pair<std::string, std::string>> out;
    for (;;) {
        auto fila = st->paso();
        if (!fila) return fallo(fila.error());
        if (!*fila) break;
        auto k = st->texto(0);
        if (!k) return fallo(k.error());
        auto v = st->texto(1);
        if (!v) return fallo(v.error());
        out.emplace_back(std::move(*k), std::move(*v));
    }
    return out;
}

std::uint32_t contar(sqlite3* db, const char* sql) {
    auto st = Sentencia::preparar(db, sql);
    if (!st) return 0;
    auto fila = st->paso();
    if (!fila || !*fila) return 0;
    auto n = st->entero(0);
    return n ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(*n) & 0xFFFFFFFFu) : 0;
}

Res<AppInfo> cuerpo_get_app_info(EstadoApp& e, Aplicacion& app) {
    auto dir = app.dir_datos();
    if (!dir) return fallo(dir.error());
    AppInfo info;
    const fs::path ruta = *dir / ARCHIVO_BASE;
    info.db_path = ruta_a_texto(ruta);
    // What the database takes on disk: with WAL journaling, recent writes sit in the -wal file
    // until a checkpoint, often far more than the main file holds.
    std::error_code ec;
    const auto tam = fs::file_size(ruta, ec);
    std::error_code ec_wal;
    const auto tam_wal = fs::file_size(fs::path(ruta).concat("-wal"), ec_wal);
    info.db_size_kb = ec ? 0 : (static_cast<std::uint64_t>(tam) + (ec_wal ? 0 : static_cast<std::uint64_t>(tam_wal))) >> 10;
    auto g = e.bloquear();
    if (!g) return fallo(g.error());
    info.total_cfdis = contar(g->db(), "SELECT COUNT(*) FROM cfdi");
    info.total_nomina = contar(g->db(), "SELECT COUNT(*) FROM nomina_cfdi");
    info.total_listas = contar(g->db(), "SELECT COUNT(*) FROM lista_negra");
    return info;
}

constexpr const char* PREFIJO_RESPALDO = "Error al respaldar: ";

// A full disk, a folder without permission and a read-only disk in words of their own; anything
// else as the system says it.
std::string error_respaldo(int numero) {
    if (auto texto = texto_error_escritura(numero, "el respaldo")) return PREFIJO_RESPALDO + *texto;
    return PREFIJO_RESPALDO + std::system_category().message(numero);
}

// SQLite's failure while writing the copy: the system's reason when it kept one (a full disk
// reaches SQLite as SQLITE_FULL with none kept), else `texto`, SQLite's own words.
std::string error_respaldo_sql(sqlite3* copia, int rc, const std::string& texto) {
    const int codigo = rc & 0xFF;
    int numero = 0;
    if (codigo == SQLITE_FULL) numero = ENOSPC;
    else if ((codigo == SQLITE_IOERR || codigo == SQLITE_CANTOPEN) && copia) numero = sqlite3_system_errno(copia);
    if (numero != 0)
        if (auto texto = texto_error_escritura(numero, "el respaldo")) return PREFIJO_RESPALDO + *texto;
    return PREFIJO_RESPALDO + texto;
}

std::string error_respaldo_sql(sqlite3* copia, int rc) {
    return error_respaldo_sql(copia, rc, copia ? sqlite3_errmsg(copia) : sqlite3_errstr(rc));
}

// A refusal of the destination in the words the workbooks use, after the backup's own opening.
std::string texto_rechazo_respaldo(const RechazoDestino& r) {
    if (auto texto = texto_ruta_no_archivo(r)) return PREFIJO_RESPALDO + std::string(*texto);
    if (r.motivo == RechazoDestino::Motivo::sistema) return error_respaldo(r.numero);
    return PREFIJO_RESPALDO + *texto_rechazo_destino(r, "el respaldo");
}

// SQLite's full check of the copy: every page, and every index against its table. The quick
// check skips the second and passes a copy whose UUID index has lost a row (a search by UUID then
// finds nothing, and the CFDI can be stored twice). The full one costs more, about 14 s against 3 s
// on a million CFDIs (1 GiB) where the copy takes 3 to 6 s, but a backup is made seldom and has to
// restore. One fault is enough to refuse the copy.
constexpr const char* REVISION_DE_LA_COPIA = "PRAGMA integrity_check(1)";

// The first fault the check finds in the copy, in SQLite's words; nothing for a sound copy. A
// check that stops on a page it cannot read has found the fault itself. Any other failure (a
// full disk, memory) is the backup's error.
Res<std::optional<std::string>> falla_de_la_copia(sqlite3* copia) {
    sqlite3_stmt* crudo = nullptr;
    int rc = sqlite3_prepare_v2(copia, REVISION_DE_LA_COPIA, -1, &crudo, nullptr);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> st(crudo, &sqlite3_finalize);
    if (rc == SQLITE_OK) rc = sqlite3_step(st.get());
    std::string texto;
    if (rc == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
        texto = t ? t : "";
        if (texto == "ok") return std::optional<std::string>();
    } else if (codigo_base_danada(rc)) {
        texto = sqlite3_errmsg(copia);
    } else {
        return fallo(error_respaldo_sql(copia, rc));
    }
    // SQLite heads the first fault with the database's name on a line of its own; the first line
    // after it says enough.
    std::string_view v(texto);
    while (v.starts_with("***")) {
        const auto salto = v.find('\n');
        v = salto == v.npos ? std::string_view() : v.substr(salto + 1);
    }
    v = v.substr(0, std::min(v.find('\n'), std::size_t{200}));
    return std::optional(utf8_para_mostrar(v.empty() ? std::string_view(texto) : v));
}

// A copy of a damaged database never takes the destination's name: the backup standing there may
// be the one the user has to restore from.
std::string texto_copia_danada(const DestinoEscritura& d, const std::string& falla) {
    struct stat st {};
    const bool habia = ::fstatat(d.carpeta.get(), d.nombre.c_str(), &st, 0) == 0;
    return PREFIJO_RESPALDO + std::string("la base de datos está dañada (SQLite: ") + falla +
           "), así que su copia no se guardó" +
           (habia ? "; el respaldo anterior sigue intacto." : ". Restaura un respaldo anterior si lo tienes.");
}

// A WAL database is copied with SQLite's backup API under the lock, so every committed write is
// in the copy, into a temporary beside the destination that is renamed into place, so a failed
// copy never leaves a truncated backup. The copy holds the whole database: a new one is private
// to its owner, as the data folder is. The copy is checked before the rename (the backup API
// copies damaged pages as they are), on the connection that wrote it, after the lock is let go.
Res<Nada> cuerpo_respaldar_db(Aplicacion& app, const std::string& destino) {
    // An empty path would put the copy in whatever the working folder is.
    if (destino.empty()) return fallo("Error al respaldar: no se indicó el archivo de destino");
    auto dir = app.dir_datos();
    if (!dir) return fallo(dir.error());
    auto estado = app.estado();
    if (!estado) return fallo("Error al respaldar: la base de datos no está abierta");
    const fs::path base = *dir / ARCHIVO_BASE;
    // Only a regular file is ever replaced: a device, FIFO, socket or folder standing at the
    // destination is left alone (the rename would otherwise put the copy in its place). Its
    // folder stays open from here to the rename, so that is where the copy lands.
    auto final_path = resolver_destino(destino, base);
    if (!final_path) return fallo(texto_rechazo_respaldo(final_path.error()));
    // What a backup killed on its way left in this folder (hundreds of MB for a large database).
    limpiar_restos(final_path->carpeta.get());
    // SQLite opens the copy by its name, so the temporary has one from the start.
    auto tmp = ArchivoTemporal::crear(final_path->carpeta.get(), 0600, false);
    if (!tmp) return fallo(error_respaldo(tmp.error()));
    // Whatever the umask: the copy must stay writable for SQLite and closed to everyone else.
    if (::fchmod(tmp->fd(), 0600) != 0) return fallo(error_respaldo(errno));
    sqlite3* crudo = nullptr;
    int rc = sqlite3_open_v2(tmp->ruta().c_str(), &crudo, SQLITE_OPEN_READWRITE, nullptr);
    Db copia(crudo);
    if (rc != SQLITE_OK) return fallo(error_respaldo_sql(crudo, rc));
    {
        auto g = estado->bloquear();
        if (!g) return fallo(g.error());
        sqlite3_backup* b = sqlite3_backup_init(copia.get(), "main", g->db(), "main");
        if (!b) return fallo(error_respaldo_sql(copia.get(), sqlite3_errcode(copia.get())));
        rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
    }
    if (codigo_base_danada(rc)) return fallo(texto_copia_danada(*final_path, sqlite3_errstr(rc)));
    if (rc != SQLITE_DONE) return fallo(error_respaldo_sql(copia.get(), rc));
    // The copy is a plain rollback-journal database: one self-contained file.
    if (auto r = ejecutar_lote(copia.get(), "PRAGMA journal_mode=DELETE;"); !r) {
        if (codigo_base_danada(sqlite3_errcode(copia.get())))
            return fallo(texto_copia_danada(*final_path, sqlite3_errmsg(copia.get())));
        return fallo(error_respaldo_sql(copia.get(), sqlite3_errcode(copia.get()), r.error()));
    }
    auto falla = falla_de_la_copia(copia.get());
    if (!falla) return fallo(falla.error());
    if (*falla) return fallo(texto_copia_danada(*final_path, **falla));
    copia.reset();
    if (auto r = recomprobar_destino(*final_path, base); !r) return fallo(texto_rechazo_respaldo(r.error()));
    if (auto r = tmp->reemplazar(final_path->nombre); !r) return fallo(error_respaldo(r.error()));
    return Nada{};
}

// Only folders are opened: a file's own default program is never started from here.
Res<Nada> cuerpo_abrir_directorio(const std::string& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        ec.clear();
        fs::create_directories(path, ec);
        if (ec) return fallo(ec.message());
        st = fs::status(path, ec);
    }
    fs::path carpeta = fs::absolute(fs::path(path), ec);
    if (!fs::is_directory(st)) carpeta = carpeta.parent_path();
    GError* err = nullptr;
    gchar* uri = g_filename_to_uri(carpeta.c_str(), nullptr, &err);
    if (!uri) {
        std::string texto = err ? err->message : "ruta no válida";
        if (err) g_error_free(err);
        return fallo("No se pudo abrir el directorio: " + texto);
    }
    const gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &err);
    g_free(uri);
    if (!ok) {
        std::string texto = err ? err->message : "sin programa para carpetas";
        if (err) g_error_free(err);
        return fallo("No se pudo abrir el directorio: " + texto);
    }
    return Nada{};
}

bool es_nombre_de_carpeta(const std::string& v) {
    if (v.empty() || v == "." || v == ".." || ruta_con_nulo(v)) return false;
    return v.find_first_of("/\\:") == std::string::npos;
}

Res<std::string> cuerpo_obtener_ruta_cfdis(Aplicacion& app, const std::string& rfc, const std::string& anio,
                                           const std::string& mes) {
    auto dir = app.dir_datos();
    if (!dir) return fallo(dir.error());
    for (const std::string* v : {&rfc, &anio, &mes})
        if (!es_nombre_de_carpeta(*v)) return fallo("Nombre de carpeta no válido: \"" + *v + "\"");
    return ruta_a_texto(*dir / "cfdis" / rfc / anio / mes);
}

}  // namespace

void get_config(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(clave, leer_arg_texto(l.peticion, "key"));
    responder(l, cuerpo_get_config(*estado, clave));
}

void set_config(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    CORVAN_LEER(clave, leer_arg_texto(l.peticion, "key"));
    CORVAN_LEER(valor, leer_arg_texto(l.peticion, "value"));
    responder(l, cuerpo_set_config(*estado, clave, valor));
}

void get_all_config(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    responder(l, cuerpo_get_all_config(*estado));
}

void get_app_info(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    responder(l, cuerpo_get_app_info(*estado, *l.peticion.app));
}

void respaldar_db(Llamada& l) {
    CORVAN_LEER(destino, leer_arg_ruta(l.peticion, "destino"));
    responder(l, cuerpo_respaldar_db(*l.peticion.app, destino));
}

void abrir_directorio(Llamada& l) {
    CORVAN_LEER(path, leer_arg_ruta(l.peticion, "path"));
    responder(l, cuerpo_abrir_directorio(path));
}

void obtener_ruta_cfdis(Llamada& l) {
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    CORVAN_LEER(mes, leer_arg_texto(l.peticion, "mes"));
    responder(l, cuerpo_obtener_ruta_cfdis(*l.peticion.app, rfc, anio, mes));
}

}  // namespace corvan::comandos
