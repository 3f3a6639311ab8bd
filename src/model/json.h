// JSON at the command boundary: our own compact writer for results (exact number and escaping
// rules) and the readers that turn an already parsed argument value into records, with the error
// texts the page has always received.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvan {

using json = nlohmann::json;

// A value or the error text that travels back to the page unchanged.
template <class T>
using Res = std::expected<T, std::string>;
inline std::unexpected<std::string> fallo(std::string texto) { return std::unexpected(std::move(texto)); }

// ---------------------------------------------------------------------------------------------
// Writing

class EscritorJson {
public:
    EscritorJson() { buf_.reserve(128); }
    explicit EscritorJson(std::size_t reserva) { buf_.reserve(reserva); }

    void abrir_objeto();
    void cerrar_objeto();
    void abrir_lista();
    void cerrar_lista();
    // Writes `"nombre":` inside an object, with the comma that separates it from the field before.
    void clave(std::string_view nombre);

    void texto(std::string_view s);
    void numero(double v);
    void entero(std::int64_t v);
    void sin_signo(std::uint64_t v);
    void booleano(bool v);
    void nulo();

    // Places the separator a value needs here and hands over the text, for a writer that appends
    // exactly one complete value (the record writers of the field tables do).
    std::string& valor_crudo() {
        antes_de_valor();
        return buf_;
    }

    const std::string& str() const& { return buf_; }
    // The text leaves without a reserve it does not need: a reserve guessed from a file's size
    // would otherwise stay with the text for as long as it lives, which for a folder's records is
    // until the whole reply is joined. A buffer at most half full is given up for one of the
    // text's size (one copy of the text; a writer that grew by doubling is never that empty).
    std::string str() && {
        if (buf_.capacity() / 2 > buf_.size()) buf_.shrink_to_fit();
        return std::move(buf_);
    }

private:
    void antes_de_valor();
    std::string buf_;
    // One entry per open container: whether it already holds an element.
    std::vector<bool> con_elementos_;
    bool tras_clave_ = false;
};

// The number rule of amounts: shortest text that reads back exactly, always with a fractional
// part in plain notation for exponents -5..15, exponent notation otherwise; null when not finite.
void escribir_numero(std::string& out, double v);
// A JSON string literal with our escaping (controls escaped, everything else as UTF-8 bytes).
void escribir_texto(std::string& out, std::string_view s);
std::string texto_json(std::string_view s);

// ---------------------------------------------------------------------------------------------
// Field tables

// One field of a record: its JSON key and its member.
template <class R, class M>
struct Campo {
    std::string_view nombre;
    M R::*miembro;
};
template <class R, class M>
constexpr Campo<R, M> campo_de(std::string_view nombre, M R::*miembro) { return {nombre, miembro}; }

// A record whose fields are listed once, in declared order, by `static constexpr auto campos()`
// (a tuple of Campo), with `NOMBRE` for error texts: the one table drives the writer, the reader
// of parsed values and the reader of JSON text, so they cannot disagree on a name or a place.
template <class T>
concept ConTabla = requires {
    T::campos();
    T::NOMBRE;
};

// Inside a record: the key of each field is its member's own name, written once.
#define CORVAN_CAMPO(m) ::corvan::campo_de(#m, &Tabla::m)
// Inside a record with a field table that is also read back: its reader of parsed values.
#define CORVAN_REGISTRO_JSON(T) \
    static ::corvan::Res<T> deserialize(const ::corvan::json& v) { return ::corvan::leer_por_tabla<T>(v); }

// Appending writers: each appends one complete value to the text.
inline void escribir_crudo(std::string& b, const std::string& s) { escribir_texto(b, s); }
void escribir_crudo(std::string& b, double v);
void escribir_crudo(std::string& b, std::uint64_t v);
void escribir_crudo(std::string& b, std::int64_t v);
inline void escribir_crudo(std::string& b, std::uint32_t v) { escribir_crudo(b, std::uint64_t{v}); }
inline void escribir_crudo(std::string& b, bool v) { b += v ? "true" : "false"; }
template <class T>
void escribir_crudo(std::string& b, const std::optional<T>& v) {
    if (v) escribir_crudo(b, *v);
    else b += "null";
}
template <class T>
void escribir_crudo(std::string& b, const std::vector<T>& v) {
    b.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) b.push_back(',');
        escribir_crudo(b, v[i]);
    }
    b.push_back(']');
}
template <ConTabla T>
void escribir_crudo(std::string& b, const T& r) {
    b.push_back('{');
    bool primero = true;
    std::apply(
        [&](const auto&... c) {
            ((b += primero ? "\"" : ",\"", primero = false, b += c.nombre, b += "\":",
              escribir_crudo(b, r.*c.miembro)),
             ...);
        },
        T::campos());
    b.push_back('}');
}

// The record writer convention: a record has `void serialize(EscritorJson&) const`.
template <class T>
concept Registro = !ConTabla<T> && requires(const T& r, EscritorJson& w) { r.serialize(w); };

inline void escribir(EscritorJson& w, const std::string& s) { w.texto(s); }
inline void escribir(EscritorJson& w, std::string_view s) { w.texto(s); }
inline void escribir(EscritorJson& w, const char* s) { w.texto(s); }
inline void escribir(EscritorJson& w, double v) { w.numero(v); }
inline void escribir(EscritorJson& w, bool v) { w.booleano(v); }
inline void escribir(EscritorJson& w, std::uint32_t v) { w.sin_signo(v); }
inline void escribir(EscritorJson& w, std::uint64_t v) { w.sin_signo(v); }
inline void escribir(EscritorJson& w, std::int64_t v) { w.entero(v); }
template <Registro T>
void escribir(EscritorJson& w, const T& r) { r.serialize(w); }
template <ConTabla T>
void escribir(EscritorJson& w, const T& r) { escribir_crudo(w.valor_crudo(), r); }
template <class T>
void escribir(EscritorJson& w, const std::optional<T>& v);
template <class T>
void escribir(EscritorJson& w, const std::vector<T>& v);
template <class A, class B>
void escribir(EscritorJson& w, const std::pair<A, B>& p);
template <class T, std::size_t N>
void escribir(EscritorJson& w, const std::array<T, N>& a);

template <class T>
void escribir(EscritorJson& w, const std::optional<T>& v) {
    if (v) escribir(w, *v); else w.nulo();
}
template <class T>
void escribir(EscritorJson& w, const std::vector<T>& v) {
    if constexpr (ConTabla<T>) {
        escribir_crudo(w.valor_crudo(), v);
    } else {
        w.abrir_lista();
        for (const auto& e : v) escribir(w, e);
        w.cerrar_lista();
    }
}
template <class A, class B>
void escribir(EscritorJson& w, const std::pair<A, B>& p) {
    w.abrir_lista(); escribir(w, p.first); escribir(w, p.second); w.cerrar_lista();
}
template <class T, std::size_t N>
void escribir(EscritorJson& w, const std::array<T, N>& a) {
    w.abrir_lista();
    for (const auto& e : a) escribir(w, e);
    w.cerrar_lista();
}

// Writes one field of a record: key then value.
template <class T>
void campo(EscritorJson& w, std::string_view nombre, const T& valor) {
    w.clave(nombre);
    escribir(w, valor);
}

// The one writer of every list result.
template <class T>
std::string serializar_lista(const std::vector<T>& lista) {
    EscritorJson w;
    escribir(w, lista);
    return std::move(w).str();
}
template <class T>
std::string serializar(const T& valor) {
    EscritorJson w;
    escribir(w, valor);
    return std::move(w).str();
}

// ---------------------------------------------------------------------------------------------
// Reading (from a parsed value; every fault is one text)

// How a found value is named in "invalid type: {}, expected {}": null, boolean `true`,
// integer `5`, floating point `3.0`, string "abc", sequence, map.
std::string describir_valor(const json& v);
std::string error_tipo(const json& v, std::string_view esperado);
std::string error_valor(const json& v, std::string_view esperado);

// Field readers: nullopt on success, else the error text. The expected name of each kind:
// text "a string", amount "f64", count "u32", i64 "i64", flag "a boolean", list "a sequence".
std::optional<std::string> leer_valor(const json& v, std::string& out);
std::optional<std::string> leer_valor(const json& v, double& out);
std::optional<std::string> leer_valor(const json& v, std::uint32_t& out);
std::optional<std::string> leer_valor(const json& v, std::int64_t& out);
std::optional<std::string> leer_valor(const json& v, bool& out);

// A record is read by `static Res<T> deserialize(const json&)`.
template <class T>
concept RegistroLegible = requires(const json& v) {
    { T::deserialize(v) } -> std::same_as<Res<T>>;
};
template <RegistroLegible T>
std::optional<std::string> leer_valor(const json& v, T& out) {
    auto r = T::deserialize(v);
    if (!r) return std::move(r.error());
    out = std::move(*r);
    return std::nullopt;
}
template <class T>
std::optional<std::string> leer_valor(const json& v, std::optional<T>& out);
template <class T>
std::optional<std::string> leer_valor(const json& v, std::vector<T>& out);

template <class T>
std::optional<std::string> leer_valor(const json& v, std::optional<T>& out) {
    if (v.is_null()) { out.reset(); return std::nullopt; }
    T tmp{};
    if (auto e = leer_valor(v, tmp)) return e;
    out = std::move(tmp);
    return std::nullopt;
}
template <class T>
std::optional<std::string> leer_valor(const json& v, std::vector<T>& out) {
    if (!v.is_array()) return error_tipo(v, "a sequence");
    std::vector<T> tmp;
    tmp.reserve(v.size());
    for (const auto& e : v) {
        T elem{};
        if (auto err = leer_valor(e, elem)) return err;
        tmp.push_back(std::move(elem));
    }
    out = std::move(tmp);
    return std::nullopt;
}

// One field of a record for the generic record reader.
struct CampoLector {
    std::string_view nombre;
    bool opcional;
    std::function<std::optional<std::string>(const json&)> leer;
};

template <class T>
struct es_opcional : std::false_type {};
template <class T>
struct es_opcional<std::optional<T>> : std::true_type {};

// Declares a field bound to its destination; optional<> fields may be missing or null.
template <class T>
CampoLector campo_lector(std::string_view nombre, T& destino) {
    return CampoLector{nombre, es_opcional<T>::value,
                       [&destino](const json& v) { return leer_valor(v, destino); }};
}

// Reads a record in object form (members in byte order of their keys, unknown keys skipped,
// missing required fields named in declared order) or in array form (fields by position).
// `nombre` is the record's name as error texts show it ("Cfdi" → "struct Cfdi").
std::optional<std::string> leer_registro(const json& v, std::string_view nombre,
                                         std::span<const CampoLector> campos);

// Reads a record by its field table (see leer_registro).
template <ConTabla T>
Res<T> leer_por_tabla(const json& v) {
    T r{};
    std::optional<std::string> e;
    std::apply(
        [&](const auto&... c) {
            const CampoLector campos[] = {campo_lector(c.nombre, r.*c.miembro)...};
            e = leer_registro(v, T::NOMBRE, campos);
        },
        T::campos());
    if (e) return fallo(std::move(*e));
    return r;
}

}  // namespace corvan
