// The one way every exchange with the SAT travels: a new libcurl client per exchange with its own
// overall time-out, HTTP/1.1 over verified TLS, the exact headers in order, and the answer body
// read whole as UTF-8 text whatever the HTTP status.
//
// Two test seams, read from the environment on every exchange in the build the tests use only
// (red/interruptores_prueba.h): CORVAN_CONNECT_TO (libcurl connect-to entries separated by
// commas, "host:443:127.0.0.1:18443") and CORVAN_CAFILE (an extra CA bundle trusted besides the
// system's). The URL, the Host header and the verification stay the same; only where the
// connection goes and which CA is trusted change.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvan::sat {

inline constexpr std::string_view HOST_AUTENTICACION = "cfdidescargamasivasolicitud.clouda.sat.gob.mx";
inline constexpr std::string_view HOST_DESCARGA = "cfdidescargamasiva.clouda.sat.gob.mx";
inline constexpr std::string_view RUTA_AUTENTICACION = "/Autenticacion/Autenticacion.svc";
inline constexpr std::string_view RUTA_SOLICITUD = "/SolicitaDescargaService.svc";
inline constexpr std::string_view RUTA_VERIFICACION = "/VerificaSolicitudDescargaService.svc";
inline constexpr std::string_view RUTA_DESCARGA = "/DescargaMasivaService.svc";
inline constexpr std::string_view USER_AGENT_SAT = "Corvan/0.1";

// The most an answer may hold before it is refused rather than kept in memory. Authentication,
// download request and verification answers are a few kilobytes; a package answer carries a
// whole ZIP archive in base64.
inline constexpr std::size_t LIMITE_RESPUESTA_SAT = std::size_t{1} << 20;
inline constexpr std::size_t LIMITE_RESPUESTA_PAQUETE = std::size_t{1} << 30;

std::string direccion_servicio(std::string_view host, std::string_view ruta);

struct EnvioSat {
    std::string direccion;
    long segundos = 30;
    std::string_view soap_action;
    // With a token the request carries Authorization; without one, the User-Agent.
    std::optional<std::string_view> token;
    std::string_view sobre;
    std::size_t limite = LIMITE_RESPUESTA_SAT;
};

// Where an exchange failed: building the client (or refusing the request before it leaves),
// sending it and waiting for the answer, or reading the answer's body.
enum class EtapaFallo { Cliente, Envio, Cuerpo };
struct FalloEnvio {
    std::string texto;
    EtapaFallo etapa;
};

// POSTs the envelope and returns the answer body as text (invalid UTF-8 replaced).
std::expected<std::string, FalloEnvio> enviar_peticion_sat(const EnvioSat& envio);

// The outcome of a plain GET that only waits for the status line and headers.
enum class ClaseFalloHttp { Cliente, Tiempo, Conexion, Peticion, Otro };
struct FalloHttp {
    ClaseFalloHttp clase;
    std::string texto;
};
std::expected<int, FalloHttp> consultar_estado_http(const std::string& direccion, long segundos);

// "405 Method Not Allowed"; a code without a standard phrase gets "<unknown status code>".
std::string estado_http_con_frase(int codigo);

}  // namespace corvan::sat
