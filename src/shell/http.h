// The updater's HTTPS client: libcurl, one handle per request, TLS verification always on. In the
// build the tests use, the test seams CORVAN_CONNECT_TO (connect-to entries separated by commas)
// and CORVAN_CAFILE (an extra CA bundle) send the real request to a server on 127.0.0.1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/json.h"

namespace corvan::shell {

struct PeticionHttp {
    std::string url;
    long tiempo_total_s = 0;      // 0: no overall limit (a download is cut by its stall limit instead)
    long tiempo_conexion_s = 30;
    long sin_avance_s = 60;       // abort when less than one byte a second arrives for this long
    std::size_t limite_bytes = 0; // 0: no limit; an announced length past it is refused unread
    // Called with each piece of the body and the announced length (nullopt when unknown).
    std::function<void(std::string_view pieza, std::optional<std::uint64_t> total)> al_recibir;
};

struct RespuestaHttp {
    long estado = 0;
    std::string cuerpo;
};

// Only https URLs, also across redirects.
Res<RespuestaHttp> http_get(const PeticionHttp& p);

}  // namespace corvan::shell
