// Result rows of the black-list queries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/json.h"

namespace corvan {

// One stored list: its size and the time of its last import.
struct StatsLista {
    std::string tipo;
    std::uint32_t total = 0;
    std::string fecha_actualizacion;
    static constexpr std::string_view NOMBRE = "StatsLista";
    static constexpr auto campos() {
        using Tabla = StatsLista;
        return std::tuple{
            CORVAN_CAMPO(tipo), CORVAN_CAMPO(total), CORVAN_CAMPO(fecha_actualizacion)};
    }
};

// A stored CFDI of the taxpayer whose issuer or receiver stands on a list.
struct AlertaCfdi {
    std::string uuid;
    std::string fecha;
    std::string tipo_cfdi;
    std::string rfc_emisor;
    std::string nombre_emisor;
    std::string rfc_receptor;
    std::string nombre_receptor;
    double total = 0;
    std::string alerta_emisor;
    std::string alerta_receptor;
    std::string sit_emisor;
    std::string sit_receptor;
    static constexpr std::string_view NOMBRE = "AlertaCfdi";
    static constexpr auto campos() {
        using Tabla = AlertaCfdi;
        return std::tuple{
            CORVAN_CAMPO(uuid), CORVAN_CAMPO(fecha), CORVAN_CAMPO(tipo_cfdi), CORVAN_CAMPO(rfc_emisor),
            CORVAN_CAMPO(nombre_emisor), CORVAN_CAMPO(rfc_receptor), CORVAN_CAMPO(nombre_receptor),
            CORVAN_CAMPO(total), CORVAN_CAMPO(alerta_emisor), CORVAN_CAMPO(alerta_receptor),
            CORVAN_CAMPO(sit_emisor), CORVAN_CAMPO(sit_receptor)};
    }
};

// An alert with the currency its total is in, for a caller that shows the total in it.
struct AlertaCfdiConMoneda : AlertaCfdi {
    std::string moneda;
    static constexpr std::string_view NOMBRE = "AlertaCfdiConMoneda";
    static constexpr auto campos() {
        using Tabla = AlertaCfdiConMoneda;
        return std::tuple_cat(AlertaCfdi::campos(), std::tuple{CORVAN_CAMPO(moneda)});
    }
};

// One list row found for an RFC; travels as the array [rfc, tipo, situacion].
struct RfcEnLista {
    std::string rfc;
    std::string tipo;
    std::string situacion;
    void serialize(EscritorJson& w) const;
};

}  // namespace corvan
