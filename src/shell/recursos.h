// The front end embedded in the executable: each file one brotli stream, looked up by its path
// from the page's root, with the fall-backs that let a reload on any route bring back the page.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "model/json.h"

namespace corvan::shell {

struct Recurso {
    std::string_view clave;            // "/index.html", "/assets/index-….js"
    const unsigned char* brotli;       // the stored stream
    std::size_t tam_brotli;
    std::size_t tam_original;          // bytes after decompression
};

struct ConjuntoRecursos {
    std::span<const Recurso> recursos;
    // "'sha256-…'" of each script of the set, computed when the executable was built.
    std::span<const std::string_view> hashes_script;
};

inline constexpr std::string_view CLAVE_PAGINA_ENTRADA = "/index.html";

// The set built into this executable (generated from the front end's build output).
ConjuntoRecursos recursos_incrustados();

const Recurso* buscar_clave(const ConjuntoRecursos& c, std::string_view clave);

// The asset that answers a request for `ruta` (the URL path, already percent-decoded): the path
// itself, then the path with ".html", then the path with "/index.html", and at last the entry
// page. Null only when the set has no entry page.
const Recurso* resolver_ruta(const ConjuntoRecursos& c, std::string_view ruta);

// The content type served for a key, by its extension.
std::string_view tipo_contenido(std::string_view clave);

Res<std::string> descomprimir(const Recurso& r);

// Brotli at the strongest setting with a 4 MiB window, as the build stores every asset.
std::string comprimir(std::string_view datos);

}  // namespace corvan::shell
