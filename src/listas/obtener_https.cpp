#include "listas/obtener_https.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "red/cuerpo_en_trozos.h"
#include "red/https_verificado.h"

namespace corvan::listas {

namespace {

struct CierreCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Transferencia {
    long estado_en_curso = 0;  // of the answer head being read
    long estado = 0;           // of the last complete answer head
    red::CuerpoEnTrozos cuerpo;
    std::uint64_t maximo = 0;
    bool excedido = false;
    CURL* curl = nullptr;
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
    if (t->cuerpo.size() + n > t->maximo) {
        t->excedido = true;
        return 0;
    }
    if (t->cuerpo.empty()) {
        // A stated length over the limit ends the transfer before the body is read; one within it
        // is taken at once, so the buffer never doubles past it.
        curl_off_t largo = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &largo) == CURLE_OK && largo > 0) {
            if (static_cast<std::uint64_t>(largo) > t->maximo) {
                t->excedido = true;
                return 0;
            }
            t->cuerpo.reservar(static_cast<std::size_t>(largo));
        }
    }
    t->cuerpo.agregar(std::string_view(datos, n));
    return n;
}

}  // namespace

Res<RespuestaGet> obtener_https(const std::string& url, const std::string& agente, std::chrono::seconds limite,
                                std::uint64_t maximo) {
    red::iniciar_curl();
    std::unique_ptr<CURL, CierreCurl> c(curl_easy_init());
    if (!c) return fallo("no se pudo crear el cliente HTTP");


    Transferencia t;
    t.maximo = maximo;
    t.curl = c.get();
    char error[CURL_ERROR_SIZE] = {};
    CURL* h = c.get();
    CURLcode rc = CURLE_OK;
    auto poner = [&](CURLoption o, auto v) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(h, o, v);
    };
    poner(CURLOPT_URL, url.c_str());
    poner(CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limite).count()));
    poner(CURLOPT_USERAGENT, agente.c_str());
    poner(CURLOPT_ERRORBUFFER, error);
    poner(CURLOPT_HEADERFUNCTION, al_recibir_cabecera);
    poner(CURLOPT_HEADERDATA, &t);
    poner(CURLOPT_WRITEFUNCTION, al_recibir_cuerpo);
    poner(CURLOPT_WRITEDATA, &t);
    if (rc != CURLE_OK) return fallo(std::string(curl_easy_strerror(rc)));
    red::AjustesHttps ajustes;
    if (auto e = red::aplicar_https_verificado(h, ajustes); !e.empty()) return fallo(std::move(e));

    rc = curl_easy_perform(h);
    RespuestaGet r;
    r.estado = t.estado;
    r.excedido = t.excedido;
    if (rc != CURLE_OK) r.error = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    r.cuerpo = std::move(t.cuerpo).unir();
    return r;
}

}  // namespace corvan::listas
