// Any text as the arguments of guardar_cfdis: the validity check must agree with the parser of
// parsed values, and whatever the text reader takes must equal what the parsed reader gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "llamada.h"
#include "model/cfdi.h"
#include "model/lector_json.h"

using namespace corvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    const std::string texto(reinterpret_cast<const char*>(datos), n);
    const json v = json::parse(texto, nullptr, false);
    if (json_valido(texto) == v.is_discarded()) std::abort();
    if (v.is_discarded()) return 0;
    const Peticion de_texto{"guardar_cfdis", Argumentos::de_texto(texto), nullptr};
    auto rapido = leer_arg_de_texto<std::vector<Cfdi>>(de_texto, "cfdis");
    const Peticion parseada{"guardar_cfdis", Argumentos(v), nullptr};
    auto largo = leer_arg<std::vector<Cfdi>>(parseada, "cfdis");
    if (rapido && (!largo || *rapido != *largo)) std::abort();
    return 0;
}
