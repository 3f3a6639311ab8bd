/*
 * Turns query rows into one JSON reply by growing a separate text buffer per column, then joining
 * the buffers. A command asks pide_columnas which form is wanted, calls agregar once per row and
 * terminar once at the end. After a failed agregar the columns may differ in length, so the list
 * must be dropped, not finished.
 */
#include "commands/forma_columnas.h"

#include "model/json.h"
#include "texto/utf8.h"

namespace corvan {

Res<bool> pide_columnas(const Peticion& p) {
    auto forma = leer_arg_opcional<std::string>(p, "forma");
    if (!forma) return fallo(forma.error());
    // The outer test above catches a bad argument; this inner one, an absent argument.
    if (!*forma || **forma == "filas") return false;
    if (**forma == "columnas") return true;
    return fallo("forma: se esperaba \"filas\" o \"columnas\", no \"" + **forma + "\"");
}

ListaEnColumnas::ListaEnColumnas(std::span<const ColumnaLista> columnas)
    : columnas_(columnas), valores_(columnas.size()) {}

std::size_t ListaEnColumnas::indice_texto(std::string_view s) {
    auto [it, nuevo] = indices_.try_emplace(std::string(s), indices_.size());
    if (nuevo) {
        if (indices_.size() > 1) textos_.push_back(',');
        escribir_texto(textos_, s);
    }
    return it->second;
}

Res<void> ListaEnColumnas::agregar(Sentencia& s) {
    sqlite3_stmt* st = s.get();
    // A value that does not read as its column requires is read again the typed way, whose error
    // is the one every other reading of these rows gives (and a damaged text, the damaged-file one).
    auto falla = [&](int col, bool numero) -> Res<void> {
        if (numero) {
            if (auto v = s.numero(col); !v) return fallo(std::move(v.error()));
        } else if (auto v = s.texto(col); !v) {
            return fallo(std::move(v.error()));
        }
        return fallo("unreadable row");  // the two readings of a value never disagree
    };
    for (std::size_t i = 0; i < columnas_.size(); ++i) {
        const ColumnaLista& c = columnas_[i];
        std::string& b = valores_[i];
        // filas_ grows only after a whole row, so it is zero throughout the first.
        if (filas_) b.push_back(',');
        const int col = static_cast<int>(i);
        // Ask for the type before reading the value, since a converting read leaves it undefined.
        const int tipo = sqlite3_column_type(st, col);
        if (tipo == SQLITE_NULL && c.opcional) {
            b += "null";
            continue;
        }
        if (c.clase == ClaseColumna::numero) {
            if (tipo != SQLITE_FLOAT && tipo != SQLITE_INTEGER) return falla(col, true);
            escribir_numero(b, sqlite3_column_double(st, col));
            continue;
        }
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        // The length is asked for after the text, so it counts the bytes of that same UTF-8 form.
        const std::string_view v(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
        if (tipo != SQLITE_TEXT || !es_utf8_valido(v)) return falla(col, false);
        if (c.clase == ClaseColumna::texto) escribir_texto(b, v);
        else b += std::to_string(indice_texto(v));
    }
    ++filas_;
    return {};
}

TextoJson ListaEnColumnas::terminar() {
    // Only an estimate to avoid regrowth; names and punctuation get a fixed allowance.
    std::size_t largo = textos_.size() + 64;
    for (const auto& v : valores_) largo += v.size() + 24;
    TextoJson out;
    std::string& b = out.texto;
    b.reserve(largo);
    b += "{\"filas\":" + std::to_string(filas_) + ",\"textos\":[" + textos_ + "],\"columnas\":{";
    for (std::size_t i = 0; i < valores_.size(); ++i) {
        if (i) b.push_back(',');
        b += '"';
        b += columnas_[i].nombre;
        b += "\":[";
        b += valores_[i];
        b.push_back(']');
        // Swapping frees the buffer at once, where clear() would keep its capacity.
        std::string().swap(valores_[i]);
    }
    b += "}}";
    std::string().swap(textos_);
    indices_.clear();
    return out;
}

}  // namespace corvan
