/*
 * Turns a URL path into an embedded asset, its content type and its original bytes. resolver_ruta
 * tries keys from the most exact to the entry page, each through buscar_clave; descomprimir then
 * expands the stream of the entry found, and comprimir makes such streams. No state is kept here,
 * and the entries returned are pointers into the caller's set.
 */
#include "shell/recursos.h"

#include <array>
#include <utility>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace corvan::shell {

// Exact, case-sensitive match in a linear scan; with duplicate keys the first entry wins. The
// pointer is good for as long as the array behind the span.
const Recurso* buscar_clave(const ConjuntoRecursos& c, std::string_view clave) {
    for (const auto& r : c.recursos)
        if (r.clave == clave) return &r;
    return nullptr;
}

const Recurso* resolver_ruta(const ConjuntoRecursos& c, std::string_view ruta) {
    if (ruta.empty() || ruta == "/") return buscar_clave(c, CLAVE_PAGINA_ENTRADA);
    std::string clave(ruta);
    if (clave.front() != '/') clave.insert(clave.begin(), '/');
    if (const Recurso* r = buscar_clave(c, clave)) return r;
    // For "/ajustes" the keys tried are "/ajustes", "/ajustes.html", "/ajustes/index.html" and
    // then the entry page.
    if (const Recurso* r = buscar_clave(c, clave + ".html")) return r;
    // "/carpeta/" and "/carpeta" both name the folder's own page.
    std::string carpeta = clave;
    while (carpeta.size() > 1 && carpeta.back() == '/') carpeta.pop_back();
    if (const Recurso* r = buscar_clave(c, carpeta + "/index.html")) return r;
    return buscar_clave(c, CLAVE_PAGINA_ENTRADA);
}

std::string_view tipo_contenido(std::string_view clave) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> TIPOS{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain"},
    }};
    const auto barra = clave.rfind('/');
    const auto punto = clave.rfind('.');
    // A dot counts only after the last slash: "/v1.2/LICENSE" has no extension and falls to the
    // generic type.
    if (punto != std::string_view::npos && (barra == std::string_view::npos || punto > barra)) {
        std::string ext(clave.substr(punto));
        for (auto& ch : ext)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        for (const auto& [e, t] : TIPOS)
            if (e == ext) return t;
    }
    return "application/octet-stream";
}

Res<std::string> descomprimir(const Recurso& r) {
    std::string out(r.tam_original, '\0');
    std::size_t tam = out.size();
    const auto rc = BrotliDecoderDecompress(r.tam_brotli, r.brotli, &tam, reinterpret_cast<uint8_t*>(out.data()));
    // A stream that expands to fewer bytes than recorded would leave zeros at the end of out, so
    // the length is checked as well as the result code.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || tam != r.tam_original)
        return fallo("embedded asset " + std::string(r.clave) + " is damaged");
    return out;
}

std::string comprimir(std::string_view datos) {
    std::string out(BrotliEncoderMaxCompressedSize(datos.size()), '\0');
    if (out.empty()) out.resize(datos.size() + 1024);
    std::size_t tam = out.size();
    // tam goes in as the room available and comes back as the bytes written. An empty result means
    // failure, since even empty input compresses to at least one byte.
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, datos.size(),
                               reinterpret_cast<const uint8_t*>(datos.data()), &tam,
                               reinterpret_cast<uint8_t*>(out.data())))
        return {};
    out.resize(tam);
    return out;
}

}  // namespace corvan::shell
