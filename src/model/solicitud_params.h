// The parameters of one SAT download request as the page sends them (argument `params` of
// solicitar_descarga). Input only: the record is read and never written back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "llamada.h"
#include "model/json.h"

namespace corvan {

struct SolicitudParams {
    std::string rfc;
    bool es_emitidos = false;
    // Present (even empty) makes the request one for a single CFDI by its UUID.
    std::optional<std::string> folio_uuid;
    std::optional<std::string> fecha_inicio;
    std::optional<std::string> fecha_fin;
    std::string tipo_solicitud;
    std::vector<std::string> rfc_receptores;
    std::optional<std::string> rfc_emisor;
    std::optional<std::string> tipo_comprobante;
    // Absent means "Vigente"; present and empty leaves the filter out.
    std::optional<std::string> estado_comprobante;
    std::optional<std::string> complemento;
    std::optional<std::string> rfc_a_cuenta_terceros;

    static Res<SolicitudParams> deserialize(const json& v);
};

// Reads the argument `params`; any fault is the dispatcher's argument error naming `params`.
Res<SolicitudParams> leer_arg_solicitud_params(const Peticion& p);

}  // namespace corvan
