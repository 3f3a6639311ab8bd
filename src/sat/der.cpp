/*
 * Splits DER into elements and writes object identifiers and integers of any size as decimal text.
 * leer_tlv_der copies nothing: callers reach siblings through resto and children through
 * contenido, and both views last only as long as the input bytes. Natural does the arithmetic past
 * 64 bits for serial numbers, long identifier arcs and the figure in the error for an overflowing
 * length.
 */
#include "sat/der.h"

#include <limits>
#include <vector>

namespace corvan::sat {

namespace {

// An unsigned number of any size, only as large as the DER walk needs: built digit group by digit
// group and written in decimal.
class Natural {
public:
    // Replaces the number by number * m + a. The largest product plus carry still fits in 64 bits,
    // so no step overflows. No members means zero.
    void multiplicar_sumar(std::uint32_t m, std::uint32_t a) {
        std::uint64_t acarreo = a;
        for (auto& x : miembros_) {
            const std::uint64_t t = static_cast<std::uint64_t>(x) * m + acarreo;
            x = static_cast<std::uint32_t>(t);
            acarreo = t >> 32;
        }
        if (acarreo) miembros_.push_back(static_cast<std::uint32_t>(acarreo));
    }

    std::string decimal() const {
        std::vector<std::uint32_t> n = miembros_;
        while (!n.empty() && n.back() == 0) n.pop_back();
        if (n.empty()) return "0";
        constexpr std::uint32_t BASE = 1'000'000'000;
        std::vector<std::uint32_t> grupos;  // base 10^9, least significant first
        while (!n.empty()) {
            std::uint64_t resto = 0;
            // Long division by 10^9 from the top member down. The remainder stays below the
            // divisor, so each quotient fits in 32 bits.
            for (std::size_t i = n.size(); i-- > 0;) {
                const std::uint64_t cur = (resto << 32) | n[i];
                n[i] = static_cast<std::uint32_t>(cur / BASE);
                resto = cur % BASE;
            }
            grupos.push_back(static_cast<std::uint32_t>(resto));
            while (!n.empty() && n.back() == 0) n.pop_back();
        }
        std::string out = std::to_string(grupos.back());
        for (std::size_t i = grupos.size() - 1; i-- > 0;) {
            const std::string g = std::to_string(grupos[i]);
            // Inner groups are padded to nine digits: 1,000,000,005 is held as 5 and 1, and gives
            // "1" then "000000005".
            out.append(9 - g.size(), '0');
            out += g;
        }
        return out;
    }

private:
    std::vector<std::uint32_t> miembros_;  // least significant first
};

}  // namespace

std::string decimal_sin_signo(std::span<const std::uint8_t> big_endian) {
    Natural n;
    for (std::uint8_t b : big_endian) n.multiplicar_sumar(256, b);
    return n.decimal();
}

Res<ElementoDer> leer_tlv_der(std::span<const std::uint8_t> datos) {
    const std::size_t total = datos.size();
    if (total < 2) return fallo("DER: datos insuficientes (" + std::to_string(total) + " bytes)");
    const std::uint8_t b = datos[1];
    std::size_t cabecera = 2;
    std::uint64_t largo = 0;
    bool desborda = false;
    std::span<const std::uint8_t> bytes_largo;
    if (b < 0x80) {
        largo = b;
    } else {
        // The low seven bits say how many length bytes follow: 82 01 00 means two of them, a
        // header of 4 and a length of 256.
        const std::size_t n = b - 0x80u;
        cabecera = n + 2;
        if (total < cabecera) return fallo("DER: longitud truncada");
        bytes_largo = datos.subspan(2, n);
        for (std::uint8_t x : bytes_largo) {
            // Tested before the shift, which would push the top byte out. Leading zero bytes do
            // not trigger it.
            if (largo > (std::numeric_limits<std::uint64_t>::max() >> 8)) desborda = true;
            largo = (largo << 8) | x;
        }
    }
    // Keeps the sum on the next line from wrapping round and passing as a small length.
    if (!desborda && largo > std::numeric_limits<std::uint64_t>::max() - cabecera) desborda = true;
    if (desborda || cabecera + largo > total) {
        std::string necesita;
        if (desborda) {
            Natural n;
            for (std::uint8_t x : bytes_largo) n.multiplicar_sumar(256, x);
            // Multiplying by 1 just adds the header size.
            n.multiplicar_sumar(1, static_cast<std::uint32_t>(cabecera));
            necesita = n.decimal();
        } else {
            necesita = std::to_string(cabecera + largo);
        }
        return fallo("DER: contenido truncado (necesita " + necesita + " bytes, hay " + std::to_string(total) + ")");
    }
    ElementoDer e;
    e.tag = datos[0];
    e.contenido = datos.subspan(cabecera, static_cast<std::size_t>(largo));
    e.resto = datos.subspan(cabecera + static_cast<std::size_t>(largo));
    return e;
}

std::string oid_a_texto(std::span<const std::uint8_t> contenido) {
    if (contenido.empty()) return {};
    std::string out = std::to_string(contenido[0] / 40) + "." + std::to_string(contenido[0] % 40);
    // Arcs of up to 64 bits take the fast path; longer ones (UUID arcs are 128 bits) the long one.
    std::uint64_t arco = 0;
    Natural grande;
    bool largo = false;
    for (std::size_t i = 1; i < contenido.size(); ++i) {
        const std::uint8_t b = contenido[i];
        // If any of the top seven bits is in use, the next shift would lose it, so the arc moves
        // to Natural first.
        if (!largo && arco > (std::numeric_limits<std::uint64_t>::max() >> 7)) {
            largo = true;
            grande = Natural{};
            grande.multiplicar_sumar(1, static_cast<std::uint32_t>(arco >> 32));
            // Two multiplications by 2^16 make room for the low half, since 2^32 does not fit the
            // 32-bit factor.
            grande.multiplicar_sumar(0x10000, 0);
            grande.multiplicar_sumar(0x10000, static_cast<std::uint32_t>(arco & 0xFFFFFFFFu));
        }
        if (largo) grande.multiplicar_sumar(128, b & 0x7Fu);
        else arco = (arco << 7) | (b & 0x7Fu);
        // A clear high bit ends an arc: 86 F7 0D gives 6, then 6 * 128 + 119 = 887, then 887 * 128
        // + 13 = 113549.
        if (!(b & 0x80)) {
            out.push_back('.');
            out += largo ? grande.decimal() : std::to_string(arco);
            arco = 0;
            largo = false;
        }
    }
    return out;
}

}  // namespace corvan::sat
