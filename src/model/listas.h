// Result rows of the black-list queries.
#pragma once

#include <cstdint>
#include <string>

#include "model/json.h"

namespace corvan {

// One stored list: its size and the time of its last import.
struct StatsLista {
    std::string tipo;
    std::uint32_t total = 0;
    std::string fecha_actualizacion;
    void serialize(EscritorJson& w) const;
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
    void serialize(EscritorJson& w) const;
};

// One list row found for an RFC; travels as the array [rfc, tipo, situacion].
struct RfcEnLista {
    std::string rfc;
    std::string tipo;
    std::string situacion;
    void serialize(EscritorJson& w) const;
};

}  // namespace corvan
