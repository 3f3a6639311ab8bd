// One call from the page: the request, its arguments and the one-shot means to answer it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <type_traits>
#include <variant>
#include <vector>

#include "aplicacion.h"
#include "model/json.h"
#include "model/lector_json.h"

namespace corvan {

// The reply: success carries JSON text, failure a JSON value (always a JSON string here).
struct Respuesta {
    bool exito;
    std::string cuerpo;
};

// Holds the call's responder until it is taken out, once.
class Resolutor {
public:
    using Responder = std::function<void(Respuesta)>;
    Resolutor(std::string comando, Responder r) : comando_(std::move(comando)), responder_(std::move(r)) {}
    // Hands the reply to the responder; a second reply finds the place empty and is dropped.
    void entregar(Respuesta r);
    const std::string& comando() const { return comando_; }

private:
    std::mutex m_;
    std::string comando_;
    Responder responder_;
};

// The arguments of one call: absent when the page sent raw bytes instead of JSON, else a JSON
// value. When the caller kept the arguments' text (checked valid JSON), the value is parsed only
// on first use: the argument readers take what they can straight from the text, so a large
// argument never builds a tree it does not need.
class Argumentos {
public:
    Argumentos() = default;
    Argumentos(std::nullopt_t) {}
    Argumentos(json v) : valor_(std::move(v)) {}
    Argumentos(std::optional<json> v) : valor_(std::move(v)) {}
    Argumentos(const Argumentos&) = default;
    Argumentos& operator=(const Argumentos&) = default;
    Argumentos(Argumentos&&) = default;
    Argumentos& operator=(Argumentos&&) = default;
    ~Argumentos() { borrar_texto(); }
    // `texto` must be valid JSON (json_valido).
    static Argumentos de_texto(std::string texto);

    explicit operator bool() const { return valor_.has_value() || texto_.has_value(); }
    const json& operator*() const { return valor(); }
    json& operator*() { return valor(); }
    const json* operator->() const { return &valor(); }
    json* operator->() { return &valor(); }
    // The text while the value has not been parsed; null after that or without text.
    const std::string* texto() const { return texto_ ? &*texto_ : nullptr; }

    friend bool operator==(const Argumentos& a, const json& b) { return a && *a == b; }

private:
    json& valor() const;
    // Arguments can hold a password: their text is wiped once parsed, as the value's is by its
    // reader.
    void borrar_texto() const;
    mutable std::optional<json> valor_;
    mutable std::optional<std::string> texto_;
};

struct Peticion {
    std::string comando;
    Argumentos args;
    Aplicacion* app = nullptr;
};

struct Llamada {
    Peticion peticion;
    std::shared_ptr<Resolutor> resolutor;
};

// ---------------------------------------------------------------------------------------------
// Replies

void entregar_respuesta(Llamada& l, Respuesta r);
void responder_error(Llamada& l, const std::string& texto);

struct Nada {};  // a result of nothing, written as null
// A result already written as JSON text (a long list written straight from its rows).
struct TextoJson {
    std::string texto;
};
using Par = std::pair<std::uint64_t, std::uint64_t>;  // a pair of counts

namespace detalle {
inline void escribir_resultado(std::string& out, const Nada&) { out = "null"; }
inline void escribir_resultado(std::string& out, std::uint64_t n) { out = std::to_string(n); }
inline void escribir_resultado(std::string& out, const Par& p) {
    out = "[" + std::to_string(p.first) + "," + std::to_string(p.second) + "]";
}
template <class T>
void escribir_resultado(std::string& out, const T& v) {
    EscritorJson w(128);
    escribir(w, v);
    out = std::move(w).str();
}
// A list is consumed as it is written: each element becomes its text and is released at once,
// then the texts are joined into a reply allocated once at its final size. A large answer is so
// never held twice over, neither as records and text nor as a text growing by copies of itself.
template <class T>
void escribir_resultado(std::string& out, std::vector<T>& v) {
    std::vector<std::string> partes;
    partes.reserve(v.size());
    std::size_t total = 2 + (v.empty() ? 0 : v.size() - 1);
    std::size_t previo = 128;
    for (auto& e : v) {
        // Sized after the element before, so an element's text seldom grows by copies.
        EscritorJson w(previo + previo / 4);
        escribir(w, e);
        partes.push_back(std::move(w).str());
        previo = partes.back().size();
        total += previo;
        (void)std::exchange(e, T{});  // a move-assignment could keep the old buffers
    }
    std::vector<T>().swap(v);
    out.clear();
    out.reserve(total);
    out.push_back('[');
    for (std::size_t i = 0; i < partes.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += partes[i];
        std::string().swap(partes[i]);
    }
    out.push_back(']');
}
}  // namespace detalle

// Turns a body's outcome into the reply and delivers it.
template <class T>
void responder(Llamada& l, Res<T>&& resultado) {
    if (!resultado) {
        responder_error(l, resultado.error());
        return;
    }
    std::string cuerpo;
    if constexpr (std::is_same_v<T, TextoJson>) cuerpo = std::move(resultado->texto);
    else detalle::escribir_resultado(cuerpo, *resultado);
    T descartado = std::move(*resultado);  // the value is consumed once written
    (void)descartado;
    entregar_respuesta(l, Respuesta{true, std::move(cuerpo)});
}

// ---------------------------------------------------------------------------------------------
// Argument readers: each gives the value or the complete error text for the call.

Res<std::shared_ptr<EstadoApp>> leer_estado(const Peticion& p);
Res<std::string> leer_arg_texto(const Peticion& p, std::string_view clave);
Res<std::vector<std::string>> leer_arg_lista_texto(const Peticion& p, std::string_view clave);
Res<std::uint32_t> leer_arg_entero(const Peticion& p, std::string_view clave);
// A text that names a file or folder: one holding a NUL is refused with TEXTO_RUTA_CON_NULO.
Res<std::string> leer_arg_ruta(const Peticion& p, std::string_view clave);

// The common part: finds the member and reads it with `leer_valor`, wrapping any reason in
// "invalid args `{clave}` for command `{comando}`: {reason}".
Res<const json*> buscar_arg(const Peticion& p, std::string_view clave);
std::string error_args(const Peticion& p, std::string_view clave, const std::string& razon);

// The member `clave` read straight from the arguments' text; nullopt when there is no text or
// the plain reading gives up (then the parsed value answers, with its exact error texts).
template <class T>
std::optional<T> leer_arg_de_texto(const Peticion& p, std::string_view clave) {
    const std::string* t = p.args.texto();
    if (!t || clave.empty()) return std::nullopt;
    LectorJson l(*t);
    l.saltar_bom();
    bool vacio = false;
    if (!l.abrir_objeto(vacio) || vacio) return std::nullopt;
    std::optional<T> out;
    for (bool mas = true; mas;) {
        std::string_view k;
        if (!l.leer_clave(k)) return std::nullopt;
        if (k == clave) {
            if (out) return std::nullopt;  // repeated: the parsed value keeps the last one
            out.emplace();
            if (!l.leer(*out)) return std::nullopt;
        } else if (!l.saltar_valor()) {
            return std::nullopt;
        }
        if (!l.tras_miembro(mas)) return std::nullopt;
    }
    if (!l.al_final()) return std::nullopt;
    return out;
}

template <class T>
Res<T> leer_arg(const Peticion& p, std::string_view clave) {
    if constexpr (LegibleDeTexto<T>::value)
        if (auto v = leer_arg_de_texto<T>(p, clave)) return std::move(*v);
    auto v = buscar_arg(p, clave);
    if (!v) return fallo(v.error());
    T out{};
    if (auto e = leer_valor(**v, out)) return fallo(error_args(p, clave, *e));
    return out;
}

// An argument that may be left out: absent or null gives nullopt; any other value must read as T.
template <class T>
Res<std::optional<T>> leer_arg_opcional(const Peticion& p, std::string_view clave) {
    if (!p.args || !p.args->is_object()) return std::optional<T>{};
    const auto it = p.args->find(clave);
    if (it == p.args->end() || it->is_null()) return std::optional<T>{};
    // Unwrapped by hand: a Res<bool> would not convert to a Res<std::optional<bool>> by itself.
    auto v = leer_arg<T>(p, clave);
    if (!v) return fallo(std::move(v.error()));
    return std::optional<T>{std::move(*v)};
}

// Reads one argument into `var` or answers the call with the error and returns from the wrapper.
#define CORVAN_LEER(var, expr)                         \
    auto var##_res = (expr);                           \
    if (!var##_res) {                                  \
        ::corvan::responder_error(l, var##_res.error()); \
        return;                                        \
    }                                                  \
    auto& var = *var##_res

// ---------------------------------------------------------------------------------------------
// Dispatch

using ManejadorComando = void (*)(Llamada&);

struct EntradaComando {
    std::string_view nombre;
    ManejadorComando manejador;
    bool tarea;  // runs on the asynchronous runtime
};

// Handles a call whose name is in the table (answering it exactly once, now or from a task) and
// returns true; returns false, touching nothing, for any other name.
bool invoke_handler(Llamada&& l);

// Runs a wrapper so that its call is answered exactly once, also when the body throws.
void ejecutar_protegido(Llamada& l, ManejadorComando m);

// Starts a task command on the runtime; the task answers the call when it ends.
void responder_en_tarea(Llamada&& l, ManejadorComando tarea);

// The text with which the shell answers a name that is not handled.
std::string texto_comando_no_encontrado(std::string_view nombre);

}  // namespace corvan
