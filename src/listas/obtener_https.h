// One HTTPS GET with libcurl for the open-data downloads: HTTP/1.1, certificate and host name
// always verified, HTTPS only, no redirects followed, one overall time-out.
//
// Test seams, read at each call in the build the tests use only (red/interruptores_prueba.h):
// CORVAN_CONNECT_TO (libcurl connect-to entries separated by commas, e.g.
// "omawww.sat.gob.mx:443:127.0.0.1:18443") sends the same request with the same Host and the same
// name check to another address; CORVAN_CAFILE adds a CA bundle to the system's trusted ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "model/json.h"

namespace corvan::listas {

struct RespuestaGet {
    // Status of the answer; 0 when no complete answer head arrived.
    long estado = 0;
    // The body; left unread when the status is not 2xx.
    std::string cuerpo;
    // The client's error text when the transfer failed (before or during the body).
    std::optional<std::string> error;
    // The body would have passed the byte limit: the transfer was stopped there.
    bool excedido = false;
};

// Fails only when the client cannot be built (with the client's text). At most `maximo` bytes
// of body are kept.
Res<RespuestaGet> obtener_https(const std::string& url, const std::string& agente, std::chrono::seconds limite,
                                std::uint64_t maximo);

}  // namespace corvan::listas
