#include "shell/http.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "shell/configuracion.h"

namespace corvan::shell {

namespace {

struct Transferencia {
    const PeticionHttp* p;
    CURL* curl;
    std::string cuerpo;
    bool excedido = false;
};

std::size_t al_escribir(char* datos, std::size_t, std::size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    if (t->p->limite_bytes && t->cuerpo.size() + n > t->p->limite_bytes) {
        t->excedido = true;
        return 0;
    }
    t->cuerpo.append(datos, n);
    if (t->p->al_recibir) {
        curl_off_t total = -1;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        t->p->al_recibir(std::string_view(datos, n),
                         total >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
    }
    return n;
}

// The extra CA bundle is added to the system's store, never in place of it.
CURLcode agregar_ca(CURL*, void* ctx, void* usuario) {
    const char* archivo = static_cast<const char*>(usuario);
    X509_STORE* almacen = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ctx));
    return X509_STORE_load_file(almacen, archivo) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct LiberarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct LiberarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

Res<RespuestaHttp> http_get(const PeticionHttp& p) {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, LiberarCurl> curl(curl_easy_init());
    if (!curl) return fallo("could not start an HTTP client");
    Transferencia t{&p, curl.get(), {}, false};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, p.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, p.tiempo_conexion_s);
    if (p.tiempo_total_s > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, p.tiempo_total_s);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, p.sin_avance_s);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // An error page is never taken for a manifest or an artifact.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    const std::string agente = std::string(NOMBRE_PRODUCTO) + "/" + std::string(VERSION_APP);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agente.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, al_escribir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    std::unique_ptr<curl_slist, LiberarLista> conectar;
    if (const char* cs = std::getenv("CORVAN_CONNECT_TO"); cs && *cs) {
        std::string_view resto(cs);
        curl_slist* lista = nullptr;
        while (!resto.empty()) {
            const auto coma = resto.find(',');
            const std::string entrada(resto.substr(0, coma));
            if (!entrada.empty()) lista = curl_slist_append(lista, entrada.c_str());
            if (coma == std::string_view::npos) break;
            resto.remove_prefix(coma + 1);
        }
        conectar.reset(lista);
        curl_easy_setopt(c, CURLOPT_CONNECT_TO, lista);
    }
    const char* ca = std::getenv("CORVAN_CAFILE");
    if (ca && *ca) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, agregar_ca);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, const_cast<char*>(ca));
    }

    const CURLcode rc = curl_easy_perform(c);
    if (t.excedido) return fallo("the server's answer is larger than " + std::to_string(p.limite_bytes) + " bytes");
    if (rc != CURLE_OK) {
        std::string texto = *error ? error : curl_easy_strerror(rc);
        return fallo("error sending request for url (" + p.url + "): " + texto);
    }
    RespuestaHttp r;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.estado);
    r.cuerpo = std::move(t.cuerpo);
    return r;
}

}  // namespace corvan::shell
