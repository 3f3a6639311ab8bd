/*
 * Sets up a libcurl handle for verified HTTPS. The options are applied through one helper that
 * stops at the first failure, whose text is returned. Test switches, where the build has them, add
 * alternative addresses and an extra CA; the data for these lives in the caller's AjustesHttps,
 * because libcurl keeps pointers to it.
 */
#include "red/https_verificado.h"

#include <mutex>
#include <string_view>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "red/interruptores_prueba.h"

namespace corvan::red {

namespace {

CURLcode agregar_ca(CURL*, void* ctx, void* ruta) {
    X509_STORE* almacen = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ctx));
    // Adds to the store libcurl has already prepared for this connection, so the existing roots
    // stay. Any code but CURLE_OK makes the connection fail.
    if (!almacen || X509_STORE_load_file(almacen, static_cast<const char*>(ruta)) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

}  // namespace

void iniciar_curl() {
    static std::once_flag una_vez;
    // Threads that arrive during the first call wait for it to finish, so none goes on with
    // libcurl half started.
    std::call_once(una_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string aplicar_https_verificado(CURL* h, AjustesHttps& a) {
    CURLcode rc = CURLE_OK;
    auto poner = [&](CURLoption o, auto v) {
        // Once an option fails, later ones are skipped and rc keeps the first error.
        if (rc == CURLE_OK) rc = curl_easy_setopt(h, o, v);
    };
    poner(CURLOPT_PROTOCOLS_STR, "https");
    poner(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    poner(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    poner(CURLOPT_SSL_VERIFYPEER, 1L);
    poner(CURLOPT_SSL_VERIFYHOST, 2L);
    poner(CURLOPT_NOSIGNAL, 1L);
    poner(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (const char* v = interruptor_prueba(Interruptor::conectar_a)) {
        std::string_view resto(v);
        while (!resto.empty()) {
            const std::size_t coma = resto.find(',');
            const std::string entrada(resto.substr(0, coma));
            resto = coma == std::string_view::npos ? std::string_view() : resto.substr(coma + 1);
            // Empty entries are skipped: "a,,b" gives two destinations, "a" and "b".
            if (entrada.empty()) continue;
            curl_slist* nueva = curl_slist_append(a.destinos.get(), entrada.c_str());
            if (!nueva) return "sin memoria para las direcciones de prueba";
            (void)a.destinos.release();
            a.destinos.reset(nueva);
        }
        if (a.destinos) poner(CURLOPT_CONNECT_TO, a.destinos.get());
    }
    if (const char* v = interruptor_prueba(Interruptor::ca_extra)) {
        a.ca_extra = v;
        poner(CURLOPT_SSL_CTX_FUNCTION, agregar_ca);
        poner(CURLOPT_SSL_CTX_DATA, a.ca_extra.data());
#if LIBCURL_VERSION_NUM >= 0x075700
        // A cached store would skip the callback on a later handle.
        poner(CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
    }
    return rc == CURLE_OK ? std::string() : std::string(curl_easy_strerror(rc));
}

}  // namespace corvan::red
