// The signed SOAP 1.1 requests of the SAT download services: download request (by UUID, issued or
// received CFDIs), verification and package request. Pure text: no I/O, nothing validated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json.h"
#include "model/solicitud_params.h"
#include "sat/constantes.h"
#include "sat/llave.h"

namespace corvan::sat {

// & → &amp;, then " → &quot;, < → &lt;, > → &gt;; nothing else changes (apostrophes stay).
std::string escapar_xml(std::string_view texto);

// <des:RfcReceptor>{rfc}</des:RfcReceptor> per entry, in order; empty text for an empty list.
std::string construir_rfc_receptores(const std::vector<std::string>& rfcs);

// (SOAPAction, envelope) of SolicitaDescargaFolio / Emitidos / Recibidos.
Res<std::pair<std::string, std::string>> construir_solicitud_descarga(const SolicitudParams& params,
                                                                      std::span<const std::uint8_t> certificado,
                                                                      const LlavePrivada& llave);

// Envelope of VerificaSolicitudDescarga.
Res<std::string> construir_verificacion(std::string_view id_solicitud, std::string_view rfc,
                                        std::span<const std::uint8_t> certificado, const LlavePrivada& llave);

// Envelope of PeticionDescargaMasivaTercerosEntrada.
Res<std::string> construir_peticion_paquete(std::string_view id_paquete, std::string_view rfc,
                                            std::span<const std::uint8_t> certificado, const LlavePrivada& llave);

}  // namespace corvan::sat
