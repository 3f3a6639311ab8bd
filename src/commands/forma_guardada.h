// The stored form of the CFDI records, shared by the commands that store them and those that read
// them back: the columns of each table are its record's stored fields, under the fields' own
// names and in the order of the record's field table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "model/cfdi.h"

namespace corvan::forma_guardada {

template <class M>
inline constexpr bool es_columna = std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>> ||
                                   std::is_same_v<M, double> || std::is_same_v<M, std::uint32_t>;

// The two fields of a Cfdi that have no column: every Cfdi read back carries them empty.
template <class R>
constexpr bool sin_columna(std::string_view) { return false; }
template <>
constexpr bool sin_columna<Cfdi>(std::string_view n) { return n == "sello_cfd" || n == "no_certificado_sat"; }

// Calls f(nombre, miembro) for each stored field of R, in table order.
template <class R, class F>
void por_columna(F&& f) {
    std::apply(
        [&](const auto&... c) {
            (
                [&] {
                    using M = std::remove_cvref_t<decltype(std::declval<R&>().*(c.miembro))>;
                    if constexpr (es_columna<M>)
                        if (!sin_columna<R>(c.nombre)) f(c.nombre, c.miembro);
                }(),
                ...);
        },
        R::campos());
}

template <class R>
std::string lista_columnas() {
    std::string out;
    por_columna<R>([&](std::string_view n, auto) {
        if (!out.empty()) out += ", ";
        out += n;
    });
    return out;
}

template <class R>
int num_columnas() {
    int n = 0;
    por_columna<R>([&](std::string_view, auto) { ++n; });
    return n;
}

// The part tables: name, the column that ties a row to its CFDI.
struct TablaParte {
    const char* nombre;
    const char* clave;
};
inline constexpr TablaParte T_IMPUESTO{"impuesto_cfdi", "uuid_cfdi"};
inline constexpr TablaParte T_CONCEPTO{"concepto_cfdi", "uuid_cfdi"};
inline constexpr TablaParte T_NOMINA{"nomina_cfdi", "uuid_cfdi"};
inline constexpr TablaParte T_PERCEPCION{"nomina_percepcion", "uuid_cfdi"};
inline constexpr TablaParte T_DEDUCCION{"nomina_deduccion", "uuid_cfdi"};
inline constexpr TablaParte T_PAGO{"pago_documento", "uuid_cfdi_pago"};

}  // namespace corvan::forma_guardada
