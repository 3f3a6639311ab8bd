#include "listas/obtener_https.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace corvan::listas {

namespace {

struct CierreCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CierreLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Transferencia {
    long estado_en_curso = 0;  // of the answer head being read
    long estado = 0;           // of the last complete answer head
    std::string cuerpo;
};

std::size_t al_recibir_cabecera(char* datos, std::size_t, std::size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    const std::string_view linea(datos, n);
    if (linea.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the three digits after the first blank.
        const auto blanco = linea.find(' ');
        long codigo = 0;
        if (blanco != std::string_view::npos && blanco + 4 <= linea.size())
            for (std::size_t i = blanco + 1; i < blanco + 4; ++i) {
                const char c = linea[i];
                if (c < '0' || c > '9') { codigo = 0; break; }
                codigo = codigo * 10 + (c - '0');
            }
        t->estado_en_curso = codigo;
    } else if (linea == "\r\n" || linea == "\n") {
        // An interim answer (100 Continue and the like) is followed by the real one.
        if (t->estado_en_curso >= 200) t->estado = t->estado_en_curso;
    }
    return n;
}

std::size_t al_recibir_cuerpo(char* datos, std::size_t, std::size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    // An error answer's body is of no use: stop here.
    if (t->estado < 200 || t->estado > 299) return 0;
    t->cuerpo.append(datos, n);
    return n;
}

// CORVAN_CAFILE is added to the CAs libcurl has already loaded rather than replacing them.
CURLcode al_preparar_tls(CURL*, void* ctx, void* archivo) {
    X509_STORE* almacen = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ctx));
    if (!almacen || X509_STORE_load_file(almacen, static_cast<const char*>(archivo)) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

}  // namespace

Res<RespuestaGet> obtener_https(const std::string& url, const std::string& agente, std::chrono::seconds limite) {
    std::unique_ptr<CURL, CierreCurl> c(curl_easy_init());
    if (!c) return fallo("no se pudo crear el cliente HTTP");

    std::unique_ptr<curl_slist, CierreLista> conectar_a;
    if (const char* v = std::getenv("CORVAN_CONNECT_TO"); v && *v) {
        std::string_view resto(v);
        while (!resto.empty()) {
            const auto coma = resto.find(',');
            const std::string entrada(resto.substr(0, coma));
            resto = coma == std::string_view::npos ? std::string_view() : resto.substr(coma + 1);
            if (entrada.empty()) continue;
            curl_slist* nueva = curl_slist_append(conectar_a.get(), entrada.c_str());
            if (!nueva) return fallo("no se pudo crear el cliente HTTP");
            conectar_a.release();
            conectar_a.reset(nueva);
        }
    }
    const char* ca_extra = std::getenv("CORVAN_CAFILE");

    Transferencia t;
    char error[CURL_ERROR_SIZE] = {};
    CURL* h = c.get();
    CURLcode rc = CURLE_OK;
    auto poner = [&](CURLoption o, auto v) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(h, o, v);
    };
    poner(CURLOPT_URL, url.c_str());
    poner(CURLOPT_PROTOCOLS_STR, "https");
    poner(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    poner(CURLOPT_SSL_VERIFYPEER, 1L);
    poner(CURLOPT_SSL_VERIFYHOST, 2L);
    poner(CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is not the site's answer.
    poner(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    poner(CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limite).count()));
    poner(CURLOPT_USERAGENT, agente.c_str());
    poner(CURLOPT_ERRORBUFFER, error);
    poner(CURLOPT_HEADERFUNCTION, al_recibir_cabecera);
    poner(CURLOPT_HEADERDATA, &t);
    poner(CURLOPT_WRITEFUNCTION, al_recibir_cuerpo);
    poner(CURLOPT_WRITEDATA, &t);
    if (conectar_a) poner(CURLOPT_CONNECT_TO, conectar_a.get());
    if (ca_extra && *ca_extra) {
        poner(CURLOPT_SSL_CTX_FUNCTION, al_preparar_tls);
        poner(CURLOPT_SSL_CTX_DATA, ca_extra);
    }
    if (rc != CURLE_OK) return fallo(std::string(curl_easy_strerror(rc)));

    rc = curl_easy_perform(h);
    RespuestaGet r;
    r.estado = t.estado;
    if (rc != CURLE_OK) r.error = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    r.cuerpo = std::move(t.cuerpo);
    return r;
}

}  // namespace corvan::listas
