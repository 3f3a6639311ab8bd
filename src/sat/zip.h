// Our own ZIP reader over an archive held in memory: the central directory (ZIP64 included) and
// the methods the SAT and the open-data site use — stored, deflate, bzip2, LZMA, zstd and xz.
// Every entry is checked against its CRC and its declared size, and never grows past a limit,
// so a hostile archive costs an error text, never unbounded memory.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace corvan::sat {

// What one entry may decompress to unless the caller asks for less.
inline constexpr std::uint64_t LIMITE_ENTRADA_ZIP = std::uint64_t{1} << 30;

struct EntradaZip {
    std::string nombre;  // UTF-8; names not flagged as UTF-8 are read as CP437
    std::uint16_t metodo = 0;
    std::uint16_t banderas = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t tam_comprimido = 0;
    std::uint64_t tam = 0;
    std::uint64_t desplazamiento = 0;  // of its local header

    bool es_carpeta() const { return !nombre.empty() && nombre.back() == '/'; }
    bool cifrada() const { return (banderas & 0x0001u) != 0; }
};

// Takes an entry's decompressed bytes one block at a time (64 KiB at most); an error stops the
// reading and becomes its error.
using DestinoZip = std::function<Res<void>(std::string_view bloque)>;

class ArchivoZip {
public:
    // Reads the central directory, and refuses the archive as damaged when two entries, or an
    // entry and the directory or its end records, share bytes: then no entry is read at all.
    // The bytes are not copied: they must outlive the reader.
    static Res<ArchivoZip> abrir(std::span<const std::uint8_t> datos);
    static Res<ArchivoZip> abrir(std::string_view datos);

    // In central-directory order.
    const std::vector<EntradaZip>& entradas() const { return entradas_; }
    std::size_t size() const { return entradas_.size(); }

    // Whether entry i can be read at all: not encrypted, a method we know, its local header in
    // place and its data inside the archive.
    Res<void> abrir_entrada(std::size_t i) const;

    // The whole content of entry i, decompressed; fails when the CRC or the size does not match
    // what the directory declares, or when it would exceed `limite` bytes.
    Res<std::string> leer(std::size_t i, std::uint64_t limite = LIMITE_ENTRADA_ZIP) const;

    // The same, handed block by block to `destino` instead of gathered: only one block is in
    // memory at a time. The size and CRC checks come at the end, so on an error the destination
    // may already hold part of the content.
    Res<void> leer_hacia(std::size_t i, const DestinoZip& destino, std::uint64_t limite = LIMITE_ENTRADA_ZIP) const;

private:
    ArchivoZip(std::span<const std::uint8_t> datos, std::vector<EntradaZip> e)
        : datos_(datos), entradas_(std::move(e)) {}
    Res<std::span<const std::uint8_t>> datos_de(const EntradaZip& e) const;

    std::span<const std::uint8_t> datos_;
    std::vector<EntradaZip> entradas_;
};

}  // namespace corvan::sat
