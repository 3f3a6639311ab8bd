/*
 * Runs one HTTP exchange per call through libcurl: a SOAP POST whose answer comes back as UTF-8
 * text, or a GET that stops once the headers are in. Both entry points make a fresh Cliente, pass
 * it through preparar, attach their own header list and call curl_easy_perform. During that call
 * the two callbacks leave status, flags and body in the Cliente, which the entry point then reads
 * together with the CURLcode to tell an answer from a failure.
 */
#include "sat/transporte.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "red/cuerpo_en_trozos.h"
#include "red/https_verificado.h"
#include "sat/utf8.h"

namespace corvan::sat {

namespace {

struct FinCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
// Header lists may hold the token: every string is wiped before the list is freed.
struct FinLista {
    // curl_slist_append copies each line, so this wipe reaches the list's copy only; whoever built
    // the line wipes their own, as enviar_peticion_sat does with the Authorization line.
    void operator()(curl_slist* l) const {
        for (curl_slist* p = l; p; p = p->next)
            if (p->data) OPENSSL_cleanse(p->data, std::char_traits<char>::length(p->data));
        curl_slist_free_all(l);
    }
};
using Lista = std::unique_ptr<curl_slist, FinLista>;

bool agregar(Lista& lista, const std::string& linea) {
    curl_slist* nueva = curl_slist_append(lista.get(), linea.c_str());
    // On failure the old list is unchanged and lista still owns it, to be wiped and freed as
    // usual.
    if (!nueva) return false;
    (void)lista.release();
    // Appending to a non-empty list returns the same head, so without the release above this reset
    // would free the nodes it is about to keep.
    lista.reset(nueva);
    return true;
}

// One client for one exchange: its options, the seams, and what arrived.
struct Cliente {
    std::unique_ptr<CURL, FinCurl> curl;
    red::AjustesHttps ajustes;
    // libcurl keeps the address of this buffer and of the Cliente, so the object must stay in
    // place from preparar until the transfer is over.
    char error[CURL_ERROR_SIZE] = {};
    red::CuerpoEnTrozos cuerpo{true};  // the authentication answer holds the token
    bool cabeceras_completas = false;
    bool demasiado_grande = false;
    int codigo = 0;
    bool cortar_tras_cabeceras = false;
    std::size_t limite = LIMITE_RESPUESTA_SAT;

    std::string texto_error(CURLcode rc) const {
        // A callback that stops the transfer shows up in libcurl only as a write error, so the
        // limit gets its own message ahead of libcurl's detailed text and its general one.
        if (demasiado_grande) return "La respuesta del SAT excede " + std::to_string(limite) + " bytes";
        return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    }
};

// libcurl calls this once per header line, without a closing null, status and blank lines
// included. Returning anything but n ends the transfer with CURLE_WRITE_ERROR.
std::size_t recibir_cabecera(char* datos, std::size_t, std::size_t n, void* yo) {
    auto* c = static_cast<Cliente*>(yo);
    std::string_view linea(datos, n);
    if (linea.starts_with("HTTP/")) {
        // "HTTP/1.1 405 Method Not Allowed": the code is the second field.
        const std::size_t sp = linea.find(' ');
        // For "HTTP/1.1 405 ..." sp is 8, and the digits from index 9 build 4, 40, 405 until the
        // next space. Without a space the loop never starts and the code stays 0.
        c->codigo = 0;
        for (std::size_t i = sp == std::string_view::npos ? linea.size() : sp + 1;
             i < linea.size() && linea[i] >= '0' && linea[i] <= '9'; ++i)
            c->codigo = c->codigo * 10 + (linea[i] - '0');
        c->cabeceras_completas = false;
    } else if ((linea == "\r\n" || linea == "\n") && c->codigo >= 200) {
        // The blank line after a final status (interim 1xx answers are passed over).
        c->cabeceras_completas = true;
        if (c->cortar_tras_cabeceras) return 0;
    }
    return n;
}

std::size_t recibir_cuerpo(char* datos, std::size_t, std::size_t n, void* yo) {
    auto* c = static_cast<Cliente*>(yo);
    if (c->cortar_tras_cabeceras) return 0;
    // No piece is stored past the limit, so size() never exceeds limite and the subtraction cannot
    // wrap. With a limit of 1048576 and 1048000 bytes held, 576 are left: a piece of 577 is
    // refused whole.
    if (n > c->limite - c->cuerpo.size()) {
        c->demasiado_grande = true;
        return 0;
    }
    if (c->cuerpo.empty()) {
        // A stated length over the limit ends the transfer before the body is read; one within it
        // is taken at once, so the buffer never doubles past it.
        curl_off_t largo = -1;
        // Without a stated length libcurl gives -1 and nothing is reserved; the check above on
        // each piece then bounds the body alone.
        if (curl_easy_getinfo(c->curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &largo) == CURLE_OK && largo > 0) {
            if (static_cast<std::uint64_t>(largo) > c->limite) {
                c->demasiado_grande = true;
                return 0;
            }
            c->cuerpo.reservar(static_cast<std::size_t>(largo));
        }
    }
    c->cuerpo.agregar(std::string_view(datos, n));
    return n;
}

// Builds the client with the options every exchange shares. Empty text on success.
std::string preparar(Cliente& c, const std::string& direccion, long segundos) {
    red::iniciar_curl();
    c.curl.reset(curl_easy_init());
    if (!c.curl) return "no se pudo crear el cliente HTTP (libcurl)";
    CURL* h = c.curl.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, c.error);
    curl_easy_setopt(h, CURLOPT_URL, direccion.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, segundos);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, recibir_cabecera);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &c);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, recibir_cuerpo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
    return red::aplicar_https_verificado(h, c.ajustes);
}

// Why a token cannot go into the Authorization header, or nothing. A control character would end
// the header line; a double quote would end the quoted token early and let the rest pass as
// header text. No SAT token holds either.
std::optional<std::string> token_no_enviable(std::string_view s) {
    bool comillas = false;
    // As unsigned char, bytes from 0x80 up are large values; a signed char would make them
    // negative and refuse them as control characters.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F)
            return "El token contiene saltos de línea u otros caracteres de control; no se envió la petición";
        // A quote is only noted, so that a control character further on still decides the message.
        comillas = comillas || c == '"';
    }
    if (comillas) return "El token contiene comillas dobles; no se envió la petición";
    return std::nullopt;
}

}  // namespace

std::string direccion_servicio(std::string_view host, std::string_view ruta) {
    return "https://" + std::string(host) + std::string(ruta);
}

std::expected<std::string, FalloEnvio> enviar_peticion_sat(const EnvioSat& e) {
    // libcurl would send a line break inside the token as is and let it start a header of its
    // own; such a token never leaves the process.
    if (e.token)
        if (auto razon = token_no_enviable(*e.token)) return std::unexpected(FalloEnvio{*razon, EtapaFallo::Cliente});
    Cliente c;
    c.limite = e.limite;
    if (auto err = preparar(c, e.direccion, e.segundos); !err.empty()) return std::unexpected(FalloEnvio{err, EtapaFallo::Cliente});
    Lista cabeceras;
    // Custom headers go out in list order, and this Content-Type replaces the form type libcurl
    // gives a POST by default. After a failed append the && skips the rest.
    bool ok = agregar(cabeceras, "Content-Type: text/xml; charset=utf-8") &&
              agregar(cabeceras, "SOAPAction: " + std::string(e.soap_action));
    if (e.token) {
        std::string linea = "Authorization: WRAP access_token=\"" + std::string(*e.token) + "\"";
        ok = ok && agregar(cabeceras, linea);
        // Runs even when an append failed: linea is a second copy of the token, apart from the one
        // FinLista wipes.
        OPENSSL_cleanse(linea.data(), linea.size());
    } else {
        ok = ok && agregar(cabeceras, "User-Agent: " + std::string(USER_AGENT_SAT));
    }
    // No "Expect: 100-continue" round trip: the envelope goes out at once.
    ok = ok && agregar(cabeceras, "Expect:");
    if (!ok) return std::unexpected(FalloEnvio{"sin memoria para las cabeceras", EtapaFallo::Cliente});
    CURL* h = c.curl.get();
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabeceras.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // CURLOPT_POSTFIELDS does not copy, so the bytes behind e.sobre must outlive the transfer. A
    // string_view need not end in a null, hence the explicit size: without it libcurl would
    // measure the text with strlen.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, e.sobre.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e.sobre.size()));
    const CURLcode rc = curl_easy_perform(h);
    // A time-out while waiting for the status line gives Envio; the same time-out halfway through
    // the body gives Cuerpo, as does an answer over the limit. The status code is not looked at
    // here.
    if (rc != CURLE_OK)
        return std::unexpected(
            FalloEnvio{c.texto_error(rc), c.cabeceras_completas ? EtapaFallo::Cuerpo : EtapaFallo::Envio});
    std::string cuerpo = std::move(c.cuerpo).unir();
    // std::move only offers the buffer: valid UTF-8 takes it over, while invalid bytes are read
    // into a new string and stay in cuerpo, where the wipe below reaches them.
    std::string texto = texto_utf8_con_reemplazo(std::move(cuerpo));
    // The authentication answer holds the token; when it had to be rewritten, the original goes.
    OPENSSL_cleanse(cuerpo.data(), cuerpo.size());
    return texto;
}

std::expected<int, FalloHttp> consultar_estado_http(const std::string& direccion, long segundos) {
    Cliente c;
    if (auto err = preparar(c, direccion, segundos); !err.empty())
        return std::unexpected(FalloHttp{ClaseFalloHttp::Cliente, err});
    // Set before the transfer, as both callbacks look at it: the header one stops at the final
    // blank line, and the body one keeps nothing.
    c.cortar_tras_cabeceras = true;
    Lista cabeceras;
    if (!agregar(cabeceras, "User-Agent: " + std::string(USER_AGENT_SAT)))
        return std::unexpected(FalloHttp{ClaseFalloHttp::Cliente, "sin memoria para las cabeceras"});
    CURL* h = c.curl.get();
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabeceras.get());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // With the headers in, rc is normally CURLE_WRITE_ERROR from the callback's 0, so the flag has
    // to be checked before rc is given any meaning.
    const CURLcode rc = curl_easy_perform(h);
    // The transfer is cut on purpose once the headers are in: that is the answer.
    if (c.cabeceras_completas) return c.codigo;
    switch (rc) {
        case CURLE_OK:
            return c.codigo;
        // Tiempo wins over Conexion: time running out while still connecting also ends with this
        // code.
        case CURLE_OPERATION_TIMEDOUT:
            return std::unexpected(FalloHttp{ClaseFalloHttp::Tiempo, c.texto_error(rc)});
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
        case CURLE_PROXY:
            return std::unexpected(FalloHttp{ClaseFalloHttp::Conexion, c.texto_error(rc)});
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_WRITE_ERROR:
        case CURLE_READ_ERROR:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_HTTP_RETURNED_ERROR:
            return std::unexpected(FalloHttp{ClaseFalloHttp::Peticion, c.texto_error(rc)});
        default:
            return std::unexpected(FalloHttp{ClaseFalloHttp::Otro, c.texto_error(rc)});
    }
}

// The wording comes from this table and not from the server, whose own phrase recibir_cabecera
// drops. A code outside it, such as 299, leaves frase null and gets the fallback text.
std::string estado_http_con_frase(int codigo) {
    const char* frase = nullptr;
    switch (codigo) {
        case 100: frase = "Continue"; break;
        case 101: frase = "Switching Protocols"; break;
        case 102: frase = "Processing"; break;
        case 103: frase = "Early Hints"; break;
        case 200: frase = "OK"; break;
        case 201: frase = "Created"; break;
        case 202: frase = "Accepted"; break;
        case 203: frase = "Non-Authoritative Information"; break;
        case 204: frase = "No Content"; break;
        case 205: frase = "Reset Content"; break;
        case 206: frase = "Partial Content"; break;
        case 207: frase = "Multi-Status"; break;
        case 208: frase = "Already Reported"; break;
        case 226: frase = "IM Used"; break;
        case 300: frase = "Multiple Choices"; break;
        case 301: frase = "Moved Permanently"; break;
        case 302: frase = "Found"; break;
        case 303: frase = "See Other"; break;
        case 304: frase = "Not Modified"; break;
        case 305: frase = "Use Proxy"; break;
        case 307: frase = "Temporary Redirect"; break;
        case 308: frase = "Permanent Redirect"; break;
        case 400: frase = "Bad Request"; break;
        case 401: frase = "Unauthorized"; break;
        case 402: frase = "Payment Required"; break;
        case 403: frase = "Forbidden"; break;
        case 404: frase = "Not Found"; break;
        case 405: frase = "Method Not Allowed"; break;
        case 406: frase = "Not Acceptable"; break;
        case 407: frase = "Proxy Authentication Required"; break;
        case 408: frase = "Request Timeout"; break;
        case 409: frase = "Conflict"; break;
        case 410: frase = "Gone"; break;
        case 411: frase = "Length Required"; break;
        case 412: frase = "Precondition Failed"; break;
        case 413: frase = "Payload Too Large"; break;
        case 414: frase = "URI Too Long"; break;
        case 415: frase = "Unsupported Media Type"; break;
        case 416: frase = "Range Not Satisfiable"; break;
        case 417: frase = "Expectation Failed"; break;
        case 418: frase = "I'm a teapot"; break;
        case 421: frase = "Misdirected Request"; break;
        case 422: frase = "Unprocessable Entity"; break;
        case 423: frase = "Locked"; break;
        case 424: frase = "Failed Dependency"; break;
        case 425: frase = "Too Early"; break;
        case 426: frase = "Upgrade Required"; break;
        case 428: frase = "Precondition Required"; break;
        case 429: frase = "Too Many Requests"; break;
        case 431: frase = "Request Header Fields Too Large"; break;
        case 451: frase = "Unavailable For Legal Reasons"; break;
        case 500: frase = "Internal Server Error"; break;
        case 501: frase = "Not Implemented"; break;
        case 502: frase = "Bad Gateway"; break;
        case 503: frase = "Service Unavailable"; break;
        case 504: frase = "Gateway Timeout"; break;
        case 505: frase = "HTTP Version Not Supported"; break;
        case 506: frase = "Variant Also Negotiates"; break;
        case 507: frase = "Insufficient Storage"; break;
        case 508: frase = "Loop Detected"; break;
        case 510: frase = "Not Extended"; break;
        case 511: frase = "Network Authentication Required"; break;
        default: break;
    }
    return std::to_string(codigo) + " " + (frase ? frase : "<unknown status code>");
}

}  // namespace corvan::sat
