#include "setup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <system_error>

#include <sys/stat.h>

#include "esquema.h"

namespace corvan {

namespace fs = std::filesystem;

Res<fs::path> resolver_dir_datos() {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return fallo("no home directory found (HOME is not set)");
        base = fs::path(home) / ".local" / "share";
    }
    return base / IDENTIFICADOR_APP;
}

namespace {

FalloArranque fallo_bd(const std::string& causa) {
    return FalloArranque{"No se pudo inicializar la base de datos: " + causa};
}

// Start-up waits this long in all for another program's lock on the database (a second copy of
// Corvan in a long write, a database browser with a transaction open). Past it the person is told
// what to do instead of looking at a window that answers nothing.
constexpr auto ESPERA_ARRANQUE = std::chrono::seconds(10);
constexpr auto ESPERA_LIMPIEZA = std::chrono::seconds(1);
// Once started, each statement waits this long for a lock (other processes' short writes).
constexpr int ESPERA_COMANDOS_MS = 5000;

constexpr const char* TEXTO_BASE_EN_USO =
    "otro programa la está usando (otra ventana de Corvan o un programa que abrió corvan.db). "
    "Ciérralo y vuelve a intentarlo.";

using Reloj = std::chrono::steady_clock;

// SQLite's busy handler for start-up: waits in short naps until the start-up's deadline.
int esperar_hasta(void* plazo, int) {
    if (Reloj::now() >= *static_cast<const Reloj::time_point*>(plazo)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

bool es_bloqueo(sqlite3* db) {
    const int codigo = sqlite3_errcode(db) & 0xFF;
    return codigo == SQLITE_BUSY || codigo == SQLITE_LOCKED;
}

}  // namespace

std::expected<Db, FalloArranque> abrir_base(const fs::path& dir) {
    const fs::path ruta = dir / ARCHIVO_BASE;
    sqlite3* crudo = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(ruta.c_str(), &crudo, flags, nullptr);
    Db db(crudo);
    if (rc != SQLITE_OK)
        return std::unexpected(fallo_bd(crudo ? error_sql_a_texto(crudo) : sqlite3_errstr(rc)));
    // Another process (a second window, the harness) may be creating the schema at this moment, or
    // hold a lock for longer. Every wait of the start-up counts against one deadline.
    Reloj::time_point plazo = Reloj::now() + ESPERA_ARRANQUE;
    sqlite3_busy_handler(db.get(), esperar_hasta, &plazo);
    // Switching to WAL and creating tables need a write lock; when two processes start on a new
    // file at once SQLite may answer "locked" without waiting (it would deadlock otherwise), so
    // those two steps are retried until the deadline. Every statement in them is idempotent.
    Res<void> r;
    for (;;) {
        r = ejecutar_lote(db.get(), "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
        if (r) r = ejecutar_lote(db.get(), ESQUEMA_SQL);
        if (r || !es_bloqueo(db.get()) || Reloj::now() >= plazo) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!r) return std::unexpected(fallo_bd(es_bloqueo(db.get()) ? TEXTO_BASE_EN_USO : r.error()));
    // From the second start on the column exists; that error, and only that one, is expected.
    if (auto r = ejecutar_lote(db.get(), MIGRACION_DESTINO_DIR); !r) {
        if (r.error().find("duplicate column name") == std::string::npos)
            return std::unexpected(fallo_bd(es_bloqueo(db.get()) ? TEXTO_BASE_EN_USO : r.error()));
    }
    // A failed clean-up never stops start-up, and it is not worth a long wait: with a writer holding
    // the database the program still opens, and reads, and the clean-up runs at the next start.
    plazo = std::min(plazo, Reloj::now() + ESPERA_LIMPIEZA);
    (void)ejecutar_lote(db.get(), LIMPIEZA_SOLICITUDES_VIEJAS);
    sqlite3_busy_timeout(db.get(), ESPERA_COMANDOS_MS);
    return db;
}

std::expected<void, FalloArranque> setup_hook(Aplicacion& app) {
    auto dir = resolver_dir_datos();
    if (!dir) return std::unexpected(FalloArranque{"No se pudo obtener el directorio de datos: " + dir.error()});
    std::error_code ec;
    const bool existia = fs::is_directory(*dir, ec);
    fs::create_directories(*dir, ec);
    if (ec) return std::unexpected(FalloArranque{"Failed to setup app: " + ec.message()});
    if (!existia) ::chmod(dir->c_str(), 0700);
    auto db = abrir_base(*dir);
    if (!db) return std::unexpected(db.error());
    app.registrar_estado(std::make_shared<EstadoApp>(std::move(*db)));
    return {};
}

}  // namespace corvan
