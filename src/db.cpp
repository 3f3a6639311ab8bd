/*
 * Prepares, binds, steps and reads SQLite statements, turning each failure into a text inside a
 * Res. A statement is prepared, bound, stepped until a row is ready, and then read by column. The
 * failure text of most calls is taken from the connection, which remembers only its latest error,
 * so it has to be read before anything else runs there. Damage is told by result code or by stored
 * text that is not UTF-8, and both give the same fixed message.
 */
#include "db.h"

namespace corvan {

// An extended code keeps its primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xFF is 11, SQLITE_CORRUPT.
bool codigo_base_danada(int codigo) {
    const int primario = codigo & 0xFF;
    return primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB;
}

bool texto_base_danada(std::string_view texto) { return texto.find(TEXTO_BASE_DANADA) != std::string_view::npos; }

std::string error_sql_a_texto(sqlite3* db) {
    if (codigo_base_danada(sqlite3_extended_errcode(db))) return TEXTO_BASE_DANADA;
    return sqlite3_errmsg(db);
}

Res<void> ejecutar_lote(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
        // Copied into a string before err is freed below; err may be null even on failure, and
        // then the connection's message serves.
        std::string texto = codigo_base_danada(rc) ? TEXTO_BASE_DANADA : err ? err : error_sql_a_texto(db);
        sqlite3_free(err);
        return fallo(std::move(texto));
    }
    return {};
}

Res<Sentencia> Sentencia::preparar(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* st = nullptr;
    // The length is passed, so the view needs no terminating zero.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return fallo(error_sql_a_texto(db));
    }
    return Sentencia(db, st);
}

namespace {
Res<void> rc_a_res(sqlite3* db, int rc) {
    if (rc == SQLITE_OK) return {};
    return fallo(error_sql_a_texto(db));
}
const char* nombre_clase(int t) {
    switch (t) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}
}  // namespace

Res<void> Sentencia::vincular(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
    // statement is stepped.
    return rc_a_res(db_, sqlite3_bind_text(st_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
}
Res<void> Sentencia::vincular(int i, const std::optional<std::string>& v) {
    return v ? vincular(i, std::string_view(*v)) : vincular_nulo(i);
}
Res<void> Sentencia::vincular(int i, double v) { return rc_a_res(db_, sqlite3_bind_double(st_.get(), i, v)); }
Res<void> Sentencia::vincular(int i, std::int64_t v) { return rc_a_res(db_, sqlite3_bind_int64(st_.get(), i, v)); }
Res<void> Sentencia::vincular_nulo(int i) { return rc_a_res(db_, sqlite3_bind_null(st_.get(), i)); }

Res<bool> Sentencia::paso() {
    const int rc = sqlite3_step(st_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fallo(error_sql_a_texto(db_));
}

Res<void> Sentencia::ejecutar() {
    auto r = paso();
    if (!r) return fallo(r.error());
    if (*r) return fallo("Execute returned results - did you mean to call query?");
    return {};
}

Res<void> Sentencia::reiniciar() {
    // The result is ignored because a reset repeats the error of the last step, already reported
    // by paso(). Bindings outlive a reset, hence the separate clearing.
    sqlite3_reset(st_.get());
    return rc_a_res(db_, sqlite3_clear_bindings(st_.get()));
}

std::string Sentencia::error_columna(int col) {
    const char* nombre = sqlite3_column_name(st_.get(), col);
    return std::string("Invalid column type ") + nombre_clase(sqlite3_column_type(st_.get(), col)) +
           " at index: " + std::to_string(col) + ", name: " + (nombre ? nombre : "");
}

Res<std::string> Sentencia::texto(int col) {
    // Checked before reading, since sqlite3_column_text would convert a number to text instead of
    // failing.
    if (sqlite3_column_type(st_.get(), col) != SQLITE_TEXT) return fallo(error_columna(col));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_.get(), col));
    // Asked after the text, so that it counts the bytes of that same UTF-8 form, embedded zeros
    // included.
    const int n = sqlite3_column_bytes(st_.get(), col);
    std::string_view s(p ? p : "", static_cast<std::size_t>(n));
    // Every text the program stores was checked as UTF-8 on its way in.
    if (!es_utf8_valido(s)) return fallo(TEXTO_BASE_DANADA);
    return std::string(s);
}

Res<std::optional<std::string>> Sentencia::texto_opcional(int col) {
    if (sqlite3_column_type(st_.get(), col) == SQLITE_NULL) return std::optional<std::string>();
    auto t = texto(col);
    if (!t) return fallo(t.error());
    return std::optional<std::string>(std::move(*t));
}

Res<double> Sentencia::numero(int col) {
    const int t = sqlite3_column_type(st_.get(), col);
    if (t == SQLITE_FLOAT) return sqlite3_column_double(st_.get(), col);
    // Integers beyond 2^53 may be rounded here.
    if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(st_.get(), col));
    return fallo(error_columna(col));
}

Res<std::int64_t> Sentencia::entero(int col) {
    if (sqlite3_column_type(st_.get(), col) != SQLITE_INTEGER) return fallo(error_columna(col));
    return static_cast<std::int64_t>(sqlite3_column_int64(st_.get(), col));
}

Res<std::uint32_t> Sentencia::u32(int col) {
    auto v = entero(col);
    if (!v) return fallo(v.error());
    // 4294967295 still passes; 4294967296 and -1 fail instead of wrapping in the cast.
    if (*v < 0 || *v > 0xFFFFFFFFLL)
        return fallo("Integer " + std::to_string(*v) + " out of range at index " + std::to_string(col));
    return static_cast<std::uint32_t>(*v);
}

}  // namespace corvan
