// A CFDI file read straight into a record: the file is pulled through the tokenizer a block at a
// time, checked as UTF-8 on the way, and never held whole in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "model/cfdi.h"

namespace corvan {

// The largest CFDI file read. Real ones stay far below (a global invoice with thousands of items
// is a few megabytes); the limit keeps a stray huge file from taking the machine's time.
inline constexpr std::uint64_t LIMITE_ARCHIVO_CFDI = std::uint64_t{256} << 20;

// Whether the file could not be read (the system's text, "not a regular file", "file too large
// (the limit is 256 MiB)", "stream did not contain valid UTF-8" or "archivo vacío") or read but
// not taken as a CFDI (the reader's text). A reading fault wins over a fault of the document,
// wherever in the file each of them lies.
struct FalloCfdiArchivo {
    bool al_leer;
    std::string texto;
};

std::expected<Cfdi, FalloCfdiArchivo> leer_cfdi_archivo(const std::string& ruta);

// Checks UTF-8 over pieces of a text, a sequence cut between two pieces included.
class ValidadorUtf8 {
public:
    bool agregar(std::string_view pieza);
    // Whether the text ended on a whole character.
    bool terminar() const { return pendiente_ == 0; }

private:
    char guardado_[4] = {};
    std::size_t pendiente_ = 0;
};

}  // namespace corvan
