// What every outbound HTTPS request of the program shares: HTTPS only, HTTP/1.1, the peer's
// certificate and host name always verified, no signals, a proxy's CONNECT answer never taken for
// the server's, and — in the build the tests use only (red/interruptores_prueba.h) — the two test
// seams read at each request:
//   CORVAN_CONNECT_TO  libcurl connect-to entries separated by commas
//                      (e.g. "host:443:127.0.0.1:18443"): same URL, same Host, same name check,
//                      another address;
//   CORVAN_CAFILE      a CA bundle added to the system's trusted roots (never replacing them).
// There is no switch that turns verification off.
#pragma once

#include <memory>
#include <string>

#include <curl/curl.h>

namespace corvan::red {

struct FinListaCurl {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Owns what the handle points to while the request runs: keep it alive until the transfer ends.
struct AjustesHttps {
    std::unique_ptr<curl_slist, FinListaCurl> destinos;
    std::string ca_extra;
};

// Starts libcurl once per process; safe from any thread.
void iniciar_curl();

// Applies the shared options to `h`. Returns an empty text on success, else the client's error.
std::string aplicar_https_verificado(CURL* h, AjustesHttps& ajustes);

}  // namespace corvan::red
