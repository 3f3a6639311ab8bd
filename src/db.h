// Thin RAII layer over SQLite's C API with the error texts the commands report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "model/json.h"
#include "texto/utf8.h"

namespace corvan {

struct CierreDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CierreDb>;

// What every command answers once the database file turns out damaged: SQLite finds a page
// malformed or the file no longer a database, or a stored text reads back as bytes no command
// ever wrote. SQLite's own words ("database disk image is malformed") tell the user nothing.
inline constexpr const char* TEXTO_BASE_DANADA =
    "La base de datos está dañada. Restaura un respaldo: copia el archivo respaldado en lugar de corvan.db.";

// Whether a SQLite result code (primary or extended) says the file is damaged.
bool codigo_base_danada(int codigo);
// Whether an error text is, or carries, TEXTO_BASE_DANADA.
bool texto_base_danada(std::string_view texto);

// The one rule by which a database failure becomes a command's error text: SQLite's own message,
// or TEXTO_BASE_DANADA for a damaged file.
std::string error_sql_a_texto(sqlite3* db);

// Runs a batch of statements (no parameters, rows ignored).
Res<void> ejecutar_lote(sqlite3* db, const char* sql);

// A statement prepared for one call. Parameters are 1-based, columns 0-based.
class Sentencia {
public:
    static Res<Sentencia> preparar(sqlite3* db, std::string_view sql);

    Sentencia(Sentencia&&) noexcept = default;
    Sentencia& operator=(Sentencia&&) noexcept = default;

    Res<void> vincular(int i, std::string_view v);
    Res<void> vincular(int i, const std::string& v) { return vincular(i, std::string_view(v)); }
    Res<void> vincular(int i, const char* v) { return vincular(i, std::string_view(v)); }
    Res<void> vincular(int i, const std::optional<std::string>& v);
    Res<void> vincular(int i, double v);
    Res<void> vincular(int i, std::int64_t v);
    Res<void> vincular_nulo(int i);

    // true: a row is ready; false: done.
    Res<bool> paso();
    // Runs a statement for its effect; fails if it yields rows.
    Res<void> ejecutar();
    Res<void> reiniciar();

    // Typed reads with the texts of the store: a NULL or another storage class fails naming the
    // column; text that is not valid UTF-8 can only come from a damaged page (TEXTO_BASE_DANADA).
    Res<std::string> texto(int col);
    Res<std::optional<std::string>> texto_opcional(int col);
    Res<double> numero(int col);  // INTEGER or REAL
    Res<std::int64_t> entero(int col);
    Res<std::uint32_t> u32(int col);

    sqlite3_stmt* get() const { return st_.get(); }

private:
    struct Fin {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    Sentencia(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
    std::string error_columna(int col);
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Fin> st_;
};

}  // namespace corvan
