#include "shell/http.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "red/cuerpo_en_trozos.h"
#include "red/https_verificado.h"
#include "shell/configuracion.h"

namespace corvan::shell {

namespace {

struct Transferencia {
    const PeticionHttp* p;
    CURL* curl;
    red::CuerpoEnTrozos cuerpo{false};
    bool excedido = false;
};

std::size_t al_escribir(char* datos, std::size_t, std::size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    // A body without a stated length (chunked) is cut here; a stated one past the limit never
    // got this far.
    if (t->p->limite_bytes && t->cuerpo.size() + n > t->p->limite_bytes) {
        t->excedido = true;
        return 0;
    }
    curl_off_t total = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    // A stated length within the limit is the body's size: one block of it, never grown by copies.
    const bool cabe = !t->p->limite_bytes || static_cast<std::uint64_t>(total) <= t->p->limite_bytes;
    if (t->cuerpo.empty() && total > 0 && cabe) t->cuerpo.reservar(static_cast<std::size_t>(total));
    t->cuerpo.agregar(std::string_view(datos, n));
    if (t->p->al_recibir)
        t->p->al_recibir(std::string_view(datos, n),
                         total >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
    return n;
}

struct LiberarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

Res<RespuestaHttp> http_get(const PeticionHttp& p) {
    red::iniciar_curl();

    std::unique_ptr<CURL, LiberarCurl> curl(curl_easy_init());
    if (!curl) return fallo("could not start an HTTP client");
    Transferencia t{&p, curl.get()};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, p.url.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, p.tiempo_conexion_s);
    if (p.tiempo_total_s > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, p.tiempo_total_s);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, p.sin_avance_s);
    // An error page is never taken for a manifest or an artifact.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    const std::string agente = std::string(NOMBRE_PRODUCTO) + "/" + std::string(VERSION_APP);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agente.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, al_escribir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // An announced length past the limit is refused at the header, before any of the body is read.
    if (p.limite_bytes) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(p.limite_bytes));

    red::AjustesHttps ajustes;
    if (auto e = red::aplicar_https_verificado(c, ajustes); !e.empty()) return fallo(std::move(e));

    const CURLcode rc = curl_easy_perform(c);
    if (t.excedido || rc == CURLE_FILESIZE_EXCEEDED)
        return fallo("the server's answer is larger than " + std::to_string(p.limite_bytes) + " bytes");
    if (rc != CURLE_OK) {
        std::string texto = *error ? error : curl_easy_strerror(rc);
        return fallo("error sending request for url (" + p.url + "): " + texto);
    }
    RespuestaHttp r;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.estado);
    r.cuerpo = std::move(t.cuerpo).unir();
    return r;
}

}  // namespace corvan::shell
