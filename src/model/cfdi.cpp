#include "model/cfdi.h"

namespace corvan {

std::string serializar_cfdi(const Cfdi& c) {
    // A CFDI with its parts runs to a few kilobytes; one reservation avoids most regrowth.
    std::string out;
    out.reserve(2048);
    escribir_crudo(out, c);
    return out;
}

}  // namespace corvan
