// The `lineas` argument of generar_txt_diot as the page could send it: any JSON at all must read
// into records or fail with a text, and every text rendered from records must keep the batch
// layout (one line per record, 54 fields, no line break inside a line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/diot.h"
#include "llamada.h"

using namespace corvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    json args = json::parse(std::string(reinterpret_cast<const char*>(datos), n), nullptr, false);
    if (args.is_discarded()) return 0;
    Peticion p{"generar_txt_diot", std::move(args), nullptr};
    auto lineas = leer_arg_lineas(p);
    if (!lineas) {
        if (lineas.error().rfind("invalid args `lineas` for command `generar_txt_diot`: ", 0) != 0) std::abort();
        return 0;
    }
    const std::string texto = texto_diot(*lineas);
    std::size_t saltos = 0, separadores = 0;
    for (char c : texto) {
        if (c == '\r') std::abort();
        if (c == '\n') {
            if (separadores != 53) std::abort();
            separadores = 0;
            ++saltos;
        } else if (c == '|') {
            ++separadores;
        }
    }
    if (lineas->empty() ? !texto.empty() : (separadores != 53 || saltos + 1 != lineas->size())) std::abort();
    return 0;
}
