#include "listas/descarga_lista.h"

#include <chrono>
#include <string_view>

#include "listas/lector_lista.h"
#include "listas/obtener_https.h"
#if __has_include("sat/zip.h")  // TEMPORAL-ZIP
#include "sat/zip.h"
#endif
#include "texto/windows_1252.h"

namespace corvan::listas {

namespace {

constexpr std::string_view TEXTO_PAGINA_WEB =
    "El SAT devolvió una página web en lugar del archivo CSV. La URL puede haber cambiado o el servidor no "
    "está disponible. Usa 'CSV local' para importar el archivo manualmente.";

bool es_continuacion(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most `n` bytes of `s`, cut back to the start of a character.
std::string_view inicio_de(std::string_view s, std::size_t n) {
    if (s.size() <= n) return s;
    while (n > 0 && es_continuacion(s[n])) --n;
    return s.substr(0, n);
}

// The start of the body as text, for the web-page test.
std::string vista_previa(std::string_view cuerpo) {
    std::size_t n = cuerpo.size() < 200 ? cuerpo.size() : 200;
    if (n < cuerpo.size())
        while (n > 0 && es_continuacion(cuerpo[n])) --n;
    std::string previa = texto_utf8_o_windows_1252(std::string(cuerpo.substr(0, n)));
    std::string_view v(previa);
    while (v.starts_with("\xEF\xBB\xBF")) v.remove_prefix(3);
    return std::string(recortar(v));
}

bool termina_en(std::string_view s, std::string_view fin) { return s.ends_with(fin); }

Res<std::string> texto_de_zip(std::string_view cuerpo) {
#if !__has_include("sat/zip.h")  // TEMPORAL-ZIP
    (void)cuerpo; return fallo("zip pendiente");
#else
    auto zip = sat::ArchivoZip::abrir(cuerpo);
    if (!zip) return fallo(zip.error());
    for (std::size_t i = 0; i < zip->size(); ++i) {
        if (auto r = zip->abrir_entrada(i); !r) return fallo(r.error());
        const std::string& nombre = zip->entradas()[i].nombre;
        if (!termina_en(nombre, ".csv") && !termina_en(nombre, ".txt")) continue;
        auto datos = zip->leer(i);
        if (!datos) return fallo(datos.error());
        return texto_utf8_o_windows_1252(std::move(*datos));
    }
    return fallo("No se encontró un CSV dentro del ZIP del SAT");
#endif
}

}  // namespace

std::string texto_estado_http(long codigo) {
    const char* frase = nullptr;
    switch (codigo) {
        case 100: frase = "Continue"; break;
        case 101: frase = "Switching Protocols"; break;
        case 102: frase = "Processing"; break;
        case 200: frase = "OK"; break;
        case 201: frase = "Created"; break;
        case 202: frase = "Accepted"; break;
        case 203: frase = "Non Authoritative Information"; break;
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

Res<std::string> texto_de_respuesta(std::string cuerpo) {
    const std::string previa = vista_previa(cuerpo);
    if (!previa.empty() && previa.front() == '<')
        return fallo(std::string(TEXTO_PAGINA_WEB) + "\nPrimeras letras recibidas: " +
                     std::string(inicio_de(previa, 80)));
    if (cuerpo.size() >= 2 && cuerpo.starts_with("PK")) return texto_de_zip(cuerpo);
    return texto_utf8_o_windows_1252(std::move(cuerpo));
}

Res<std::string> descargar_texto_lista(const std::string& url) {
    auto r = obtener_https(url, AGENTE_LISTAS, std::chrono::seconds(120));
    if (!r) return fallo(r.error());
    if (r->estado == 0) return fallo("Error al conectar con el SAT: " + r->error.value_or("sin respuesta"));
    if (r->estado < 200 || r->estado > 299)
        return fallo("El SAT respondió con error: HTTP " + texto_estado_http(r->estado));
    if (r->error) return fallo(*r->error);
    return texto_de_respuesta(std::move(r->cuerpo));
}

}  // namespace corvan::listas
