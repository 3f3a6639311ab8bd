// Any bytes into the CFDI reader: a record or an error text, never a crash, a hang or a
// sanitizer report; a record always writes as JSON that parses back. Read a few bytes at a time
// through a small buffer, the same bytes give the very same outcome.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cfdi/fuente_memoria.h"
#include "cfdi/leer_cfdi_xml.h"
#include "db.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), n);
    auto r = corvan::leer_cfdi_xml(texto);
    if (r) {
        if (r->uuid.empty()) __builtin_trap();
        const std::string j = corvan::serializar_cfdi(*r);
        // Only valid UTF-8 reaches the reader from files; then the reply must be valid JSON.
        if (corvan::es_utf8_valido(texto) && corvan::json::parse(j, nullptr, false).is_discarded()) __builtin_trap();
    } else if (r.error().empty()) {
        __builtin_trap();
    }
    // The cut points follow the input's first byte, so the fuzzer explores them too.
    const std::size_t trozo = n > 0 ? 1 + datos[0] % 7 : 1;
    corvan::xml::FuenteMemoria fuente(texto, trozo);
    auto s = corvan::leer_cfdi_xml(fuente, 16);
    if (r.has_value() != s.has_value()) __builtin_trap();
    if (r ? corvan::serializar_cfdi(*r) != corvan::serializar_cfdi(*s) : r.error() != s.error()) __builtin_trap();
    return 0;
}
