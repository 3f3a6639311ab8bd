// The ZIP reader over arbitrary bytes: open, then open and read every entry with a small limit,
// whole and block by block. Anything but an error text or the checked content, or the two reads
// disagreeing, is a finding.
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
        std::uint64_t recibidos = 0;
        auto s = z->leer_hacia(i, [&](std::string_view bloque) -> corvan::Res<void> {
            if (bloque.empty() || bloque.size() > (64u << 10)) __builtin_trap();
            recibidos += bloque.size();
            return {};
        }, 4u << 20);
        if (static_cast<bool>(r) != static_cast<bool>(s)) __builtin_trap();
        if (s && recibidos != z->entradas()[i].tam) __builtin_trap();
    }
    return 0;
}
