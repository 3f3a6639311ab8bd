// A minimal DER reader: one element at a time, single-byte tags, definite lengths. Enough to walk
// key files and certificates without trusting any length they declare.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/json.h"

namespace corvan::sat {

inline constexpr std::uint8_t DER_INTEGER = 0x02;
inline constexpr std::uint8_t DER_OCTET_STRING = 0x04;
inline constexpr std::uint8_t DER_OID = 0x06;
inline constexpr std::uint8_t DER_SEQUENCE = 0x30;
inline constexpr std::uint8_t DER_SET = 0x31;

struct ElementoDer {
    std::uint8_t tag = 0;                    // the whole first identifier byte
    std::span<const std::uint8_t> contenido; // the value bytes
    std::span<const std::uint8_t> resto;     // what follows the element in the input
};

Res<ElementoDer> leer_tlv_der(std::span<const std::uint8_t> datos);

// Dotted text of an OBJECT IDENTIFIER's content ("1.2.840.113549.1.1.1"); never fails: no bytes
// give the empty text and an unfinished last arc is dropped.
std::string oid_a_texto(std::span<const std::uint8_t> contenido);

// The bytes read as one unsigned big-endian number, in decimal without leading zeros ("0" for
// no bytes). Any length.
std::string decimal_sin_signo(std::span<const std::uint8_t> big_endian);

}  // namespace corvan::sat
