// Reading JSON text straight into records by their field tables, with no tree in between. The
// reader takes only the plain case: valid JSON whose values have exactly the kinds the record
// expects, each known key once, every required field present. Anything else makes it give up
// (false), and the caller then reads the same text the long way, through the parsed value, which
// gives the answer and the error text the page has always received. So this reader never has to
// reproduce an error text, only to agree with the long way on every text it accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/json.h"

namespace corvan {

// The kinds this reader fills: texts, numbers, flags, lists and optionals of them, and records
// with a field table.
template <class T>
struct LegibleDeTexto : std::false_type {};
template <>
struct LegibleDeTexto<std::string> : std::true_type {};
template <>
struct LegibleDeTexto<double> : std::true_type {};
template <>
struct LegibleDeTexto<std::uint32_t> : std::true_type {};
template <>
struct LegibleDeTexto<std::int64_t> : std::true_type {};
template <>
struct LegibleDeTexto<bool> : std::true_type {};
template <class T>
struct LegibleDeTexto<std::optional<T>> : LegibleDeTexto<T> {};
template <class T>
struct LegibleDeTexto<std::vector<T>> : LegibleDeTexto<T> {};
template <ConTabla T>
struct LegibleDeTexto<T> : std::true_type {};

class LectorJson {
public:
    explicit LectorJson(std::string_view texto) : t_(texto) {}

    // Skips a leading byte-order mark, as the parser of parsed values does.
    void saltar_bom();
    // Only white space is left.
    bool al_final();
    // Whether the next byte, after white space, is a NUL.
    bool ante_nulo();
    // The next byte after white space (NUL at the end), left unread: what kind of value follows.
    char siguiente() {
        espacios();
        return i_ < t_.size() ? t_[i_] : '\0';
    }
    // Where the next value begins, after white space.
    std::size_t posicion() {
        espacios();
        return i_;
    }

    bool leer(std::string& out);
    bool leer(double& out);
    bool leer(std::uint32_t& out);
    bool leer(std::int64_t& out);
    bool leer(bool& out);
    template <class T>
        requires LegibleDeTexto<T>::value
    bool leer(std::optional<T>& out);
    template <class T>
        requires LegibleDeTexto<T>::value
    bool leer(std::vector<T>& out);
    template <ConTabla T>
    bool leer(T& out);

    // Checks and passes over one value of any kind; `inicio` and `fin` get its text's bounds.
    bool saltar_valor(std::size_t* inicio = nullptr, std::size_t* fin = nullptr);
    // `{`, then `true` when the object is empty (its `}` passed too).
    bool abrir_objeto(bool& vacio);
    // One member's key and its colon.
    bool leer_clave(std::string_view& clave);
    // After a member: `,` gives true with `mas` set, `}` gives true with `mas` clear.
    bool tras_miembro(bool& mas);
    bool es_nulo();  // the next value is null (then passed)
    // `[`, then `true` when the list is empty (its `]` passed too); after an element, `,` gives
    // true with `otro` set, `]` gives true with `otro` clear.
    bool abrir_lista(bool& vacia);
    bool tras_elemento(bool& otro);

private:
    void espacios() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
    }
    bool caracter(char c) {
        espacios();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool leer_cadena(std::string& out);
    bool saltar_cadena();
    // The text of a number at the cursor, checked against the grammar; `entero` when it has
    // neither fraction nor exponent.
    bool numero(std::string_view& texto, bool& entero);

    std::string_view t_;
    std::size_t i_ = 0;
    std::string clave_;  // a key that had escapes, decoded
};

template <class T>
    requires LegibleDeTexto<T>::value
bool LectorJson::leer(std::optional<T>& out) {
    if (es_nulo()) {
        out.reset();
        return true;
    }
    if (!out) out.emplace();
    return leer(*out);
}

template <class T>
    requires LegibleDeTexto<T>::value
bool LectorJson::leer(std::vector<T>& out) {
    out.clear();
    bool vacia = false;
    if (!abrir_lista(vacia)) return false;
    for (bool otro = !vacia; otro;) {
        out.emplace_back();
        if (!leer(out.back()) || !tras_elemento(otro)) return false;
    }
    return true;
}

template <ConTabla T>
bool LectorJson::leer(T& out) {
    bool vacio = false;
    if (!abrir_objeto(vacio)) return false;
    constexpr auto campos = T::campos();
    constexpr std::size_t N = std::tuple_size_v<decltype(campos)>;
    static_assert(N <= 64, "the fields seen are kept in one 64-bit mask");
    std::uint64_t vistos = 0;
    std::size_t siguiente = 0;  // keys usually come in the table's order: that one is tried first
    if (!vacio) {
        for (bool mas = true; mas;) {
            std::string_view clave;
            if (!leer_clave(clave)) return false;
            std::size_t hallado = N;
            bool ok = true;
            auto probar = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
                if (hallado != N || std::get<I>(campos).nombre != clave) return;
                hallado = I;
                // A repeated key: the long way keeps the last one; leave that to it.
                if (vistos & (std::uint64_t{1} << I)) ok = false;
                else ok = leer(out.*(std::get<I>(campos).miembro));
            };
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                // The expected field first, then all of them.
                ((siguiente == I ? probar(std::integral_constant<std::size_t, I>{}) : void()), ...);
                (probar(std::integral_constant<std::size_t, I>{}), ...);
            }(std::make_index_sequence<N>{});
            if (hallado == N) ok = saltar_valor();
            if (!ok) return false;
            if (hallado != N) {
                vistos |= std::uint64_t{1} << hallado;
                siguiente = hallado + 1;
            }
            if (!tras_miembro(mas)) return false;
        }
    }
    // A missing field is fine only when it may be absent (it then stays empty).
    bool completo = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((completo = completo && ((vistos >> I) & 1 ||
                                  es_opcional<std::remove_cvref_t<decltype(out.*(std::get<I>(campos).miembro))>>::value)),
         ...);
    }(std::make_index_sequence<N>{});
    return completo;
}

// The whole text is one valid JSON value (as the parser of parsed values accepts it).
bool json_valido(std::string_view texto);

}  // namespace corvan
