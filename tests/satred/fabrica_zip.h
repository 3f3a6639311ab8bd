// Builds ZIP archives for the tests, byte by byte, so each test can state exactly which header
// lies, which method is used and where ZIP64 records stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prueba {

// Compressed form of `datos` for a ZIP method (0, 8, 12, 14, 93, 95). For LZMA, `fin_lzma`
// says whether the stream carries the end marker.
std::string comprimir(std::uint16_t metodo, std::string_view datos, bool fin_lzma = true);

std::uint32_t crc(std::string_view datos);

struct EntradaFab {
    std::string nombre;
    std::string contenido;
    std::uint16_t metodo = 8;
    std::uint16_t banderas = 0;  // added to what the builder sets itself
    bool fin_lzma = true;
    bool zip64 = false;         // sizes and offset through the ZIP64 extra field
    bool descriptor = false;    // sizes and CRC after the data; zeros in the local header
    std::optional<std::uint32_t> crc;        // what the directory claims, if not the truth
    std::optional<std::uint64_t> tam;        // uncompressed size claimed
    std::optional<std::string> comprimido;   // the stored bytes, if not comprimir(...)
    std::optional<std::uint64_t> desplazamiento;  // where the directory says its local header is, if not where it was written
};

struct OpcionesZip {
    bool fin64 = false;  // ZIP64 end record and locator
    std::string comentario;
    std::string prefijo;  // bytes before the first local header
    bool central_al_reves = false;  // the directory lists the entries last to first
};

std::string fabricar_zip(const std::vector<EntradaFab>& entradas, const OpcionesZip& op = {});

}  // namespace prueba
