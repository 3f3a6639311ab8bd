// The black-list reader over arbitrary bytes, as a download or a chosen file may bring them:
// decoding, the web-page test, ZIP opening, header search and rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/listas.h"
#include "db.h"
#include "listas/descarga_lista.h"
#include "listas/lector_lista.h"
#include "texto/windows_1252.h"

using namespace corvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    const std::string bytes(reinterpret_cast<const char*>(datos), n);
    auto texto = listas::texto_de_respuesta(bytes);
    if (texto && !es_utf8_valido(*texto)) std::abort();
    const std::string t = texto_utf8_o_windows_1252(bytes);
    if (!es_utf8_valido(t)) std::abort();
    auto filas = leer_lista(t);
    if (filas) {
        for (const auto& f : *filas) {
            // Never a quote or a character no RFC has in what is stored as one.
            if (!listas::es_rfc(f.rfc) || !es_utf8_valido(f.situacion) || !es_utf8_valido(f.fecha_pub)) std::abort();
        }
    } else if (filas.error() != TEXTO_SIN_ENCABEZADO && !filas.error().starts_with("La línea ")) {
        // A list is refused for having no header, or for a line it cannot read whole or with
        // certainty (a quote left open, readings that disagree, no RFC), nothing else.
        std::abort();
    }
    return 0;
}
