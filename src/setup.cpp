#include "setup.h"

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

}  // namespace

std::expected<Db, FalloArranque> abrir_base(const fs::path& dir) {
    const fs::path ruta = dir / ARCHIVO_BASE;
    sqlite3* crudo = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(ruta.c_str(), &crudo, flags, nullptr);
    Db db(crudo);
    if (rc != SQLITE_OK)
        return std::unexpected(fallo_bd(crudo ? error_sql_a_texto(crudo) : sqlite3_errstr(rc)));
    // Another process (a second window, the harness) may be creating the schema at this moment.
    sqlite3_busy_timeout(db.get(), 5000);
    // Switching to WAL and creating tables need a write lock; when two processes start on a new
    // file at once SQLite may answer "locked" without waiting (it would deadlock otherwise), so
    // those two steps are retried for a while. Every statement in them is idempotent.
    Res<void> r;
    for (int intento = 0; intento < 100; ++intento) {
        r = ejecutar_lote(db.get(), "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
        if (r) r = ejecutar_lote(db.get(), ESQUEMA_SQL);
        const int codigo = sqlite3_errcode(db.get()) & 0xFF;
        if (r || (codigo != SQLITE_BUSY && codigo != SQLITE_LOCKED)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!r) return std::unexpected(fallo_bd(r.error()));
    // From the second start on the column exists; that error, and only that one, is expected.
    if (auto r = ejecutar_lote(db.get(), MIGRACION_DESTINO_DIR); !r) {
        if (r.error().find("duplicate column name") == std::string::npos)
            return std::unexpected(fallo_bd(r.error()));
    }
    (void)ejecutar_lote(db.get(), LIMPIEZA_SOLICITUDES_VIEJAS);  // a failed clean-up never stops start-up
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
