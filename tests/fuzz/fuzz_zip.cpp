// The ZIP reader over arbitrary bytes: open, then open and read every entry with a small limit.
// Anything but an error text or the checked content is a finding.
#include <cstddef>
#include <cstdint>

#include "sat/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    auto z = corvan::sat::ArchivoZip::abrir(std::span<const std::uint8_t>(datos, n));
    if (!z) return 0;
    for (std::size_t i = 0; i < z->size(); ++i) {
        if (!z->abrir_entrada(i)) continue;
        auto r = z->leer(i, 4u << 20);
        if (r && r->size() != z->entradas()[i].tam) __builtin_trap();
    }
    return 0;
}
