/*
 * Assembles ZIP archives in memory from a list of entries. fabricar_zip goes through the entries
 * once, appending each local header and its data to the archive while setting aside the matching
 * directory record; the directory, the optional ZIP64 end records and the end record follow.
 * Offsets are taken from the current length of the output, so the order of the appends matters.
 * comprimir supplies the data through one codec per method, and a codec failure is thrown as a
 * runtime_error.
 */
#include "satred/fabrica_zip.h"

#include <algorithm>
#include <stdexcept>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace prueba {

namespace {

// ZIP fields are little-endian, so the low byte goes first: 0x04034b50 comes out as 50 4B 03 04.
// Bits above the sixteenth are dropped, and the wider writers build on this one.
void poner16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void poner32(std::string& s, std::uint32_t v) {
    poner16(s, v & 0xFFFF);
    poner16(s, v >> 16);
}
void poner64(std::string& s, std::uint64_t v) {
    poner32(s, static_cast<std::uint32_t>(v));
    poner32(s, static_cast<std::uint32_t>(v >> 32));
}

std::string deflate_crudo(std::string_view d) {
    z_stream z{};
    // Negative window bits give a raw deflate stream, without the zlib header and checksum, which
    // is what method 8 holds.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    // The bound leaves room for the whole result, so a single deflate call with Z_FINISH must
    // reach the end of the stream.
    std::string out(deflateBound(&z, d.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
    z.avail_in = static_cast<uInt>(d.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string bzip2(std::string_view d) {
    // Room for bzip2's worst case, the input plus 1% plus 600 bytes: 1000 bytes get 1610. The call
    // reads this variable as the capacity and overwrites it with the real length.
    unsigned int largo = static_cast<unsigned>(d.size() + d.size() / 100 + 600);
    std::string out(largo, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &largo, const_cast<char*>(d.data()), static_cast<unsigned>(d.size()), 9, 0,
                                 0) != BZ_OK)
        throw std::runtime_error("bzip2");
    out.resize(largo);
    return out;
}

// Expects an encoder that is already initialised, feeds it all the input in one call and then
// releases it, so the caller must not use the stream afterwards.
std::string lzma_codificar(lzma_stream& z, std::string_view d) {
    std::string out(d.size() + d.size() / 2 + 1024, '\0');
    z.next_in = reinterpret_cast<const std::uint8_t*>(d.data());
    z.avail_in = d.size();
    z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    z.avail_out = out.size();
    if (lzma_code(&z, LZMA_FINISH) != LZMA_STREAM_END) throw std::runtime_error("lzma");
    out.resize(z.total_out);
    lzma_end(&z);
    return out;
}

std::string lzma_zip(std::string_view d, bool con_fin) {
    lzma_options_lzma op;
    lzma_lzma_preset(&op, 6);
    op.dict_size = 1u << 16;
    std::string props(5, '\0');
    lzma_filter f{LZMA_FILTER_LZMA1, &op};
    // The five property bytes must describe the same options the encoder uses, since a decoder
    // takes the dictionary size from them.
    if (lzma_properties_encode(&f, reinterpret_cast<std::uint8_t*>(props.data())) != LZMA_OK)
        throw std::runtime_error("lzma props");
    // LZMA1EXT without the flag writes no end marker; LZMA1 always writes one.
    op.ext_flags = 0;
    // The LZMA_VLI_UNKNOWN entry ends the filter chain; liblzma reads filters until it finds it.
    lzma_filter cadena[2] = {{con_fin ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &op}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&z, cadena) != LZMA_OK) throw std::runtime_error("lzma raw");
    // Method 14 data starts with two version bytes and the property length, 5, written as 05 00.
    // The properties and the raw stream follow.
    std::string cab;
    cab += '\x10';
    cab += '\x02';
    poner16(cab, 5);
    return cab + props + lzma_codificar(z, d);
}

std::string xz(std::string_view d) {
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_easy_encoder(&z, 6, LZMA_CHECK_CRC64) != LZMA_OK) throw std::runtime_error("xz");
    return lzma_codificar(z, d);
}

std::string zstd(std::string_view d) {
    std::string out(ZSTD_compressBound(d.size()), '\0');
    const std::size_t n = ZSTD_compress(out.data(), out.size(), d.data(), d.size(), 19);
    // The return value is either a length or an error code, so it must be checked before being
    // used as a size.
    if (ZSTD_isError(n)) throw std::runtime_error("zstd");
    out.resize(n);
    return out;
}

}  // namespace

std::uint32_t crc(std::string_view d) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(d.data()), static_cast<uInt>(d.size())));
}

std::string comprimir(std::uint16_t metodo, std::string_view d, bool fin_lzma) {
    switch (metodo) {
        case 0: return std::string(d);
        case 8: return deflate_crudo(d);
        case 12: return bzip2(d);
        case 14: return lzma_zip(d, fin_lzma);
        case 93: return zstd(d);
        case 95: return xz(d);
        // An unknown method keeps its content uncompressed, which lets a test label an entry with
        // a method number that has no codec here.
        default: return std::string(d);
    }
}

std::string fabricar_zip(const std::vector<EntradaFab>& entradas, const OpcionesZip& op) {
    std::string zip = op.prefijo;
    std::vector<std::string> registros;
    for (const auto& e : entradas) {
        std::string central;
        const std::string datos = e.comprimido ? *e.comprimido : comprimir(e.metodo, e.contenido, e.fin_lzma);
        // CRC and size come from contenido even when comprimido replaces the stored bytes. With
        // contenido "hola" and comprimido "xx", the headers claim the CRC of "hola", size 4 and
        // compressed size 2.
        const std::uint32_t c = e.crc ? *e.crc : crc(e.contenido);
        const std::uint64_t tam = e.tam ? *e.tam : e.contenido.size();
        // Must be read before the local header is appended. It counts the prefix: after 10 bytes
        // of prefijo the first entry is at 10. An overridden offset changes just the directory,
        // not where the entry is written.
        const std::uint64_t desplazamiento = e.desplazamiento ? *e.desplazamiento : zip.size();
        std::uint16_t banderas = e.banderas;
        // Bit 3 announces the descriptor after the data, and bit 1 the LZMA end marker. They are
        // added to the caller's flags, never cleared.
        if (e.descriptor) banderas |= 0x0008;
        if (e.metodo == 14 && e.fin_lzma) banderas |= 0x0002;

        std::string extra64;
        if (e.zip64) {
            poner16(extra64, 0x0001);
            // Three 8-byte values make 24. The uncompressed size comes first here, the reverse of
            // the fixed header fields; the local version leaves out the offset and is 16 bytes
            // long.
            poner16(extra64, 24);
            poner64(extra64, tam);
            poner64(extra64, datos.size());
            poner64(extra64, desplazamiento);
        }
        // Local header.
        poner32(zip, 0x04034b50);
        poner16(zip, e.zip64 ? 45 : 20);
        poner16(zip, banderas);
        poner16(zip, e.metodo);
        poner32(zip, 0);  // time, date
        poner32(zip, e.descriptor ? 0 : c);
        std::string extra_local;
        if (e.zip64) {
            poner16(extra_local, 0x0001);
            poner16(extra_local, 16);
            poner64(extra_local, tam);
            poner64(extra_local, datos.size());
        }
        // The descriptor takes precedence over ZIP64 in these two fields: with both set they hold
        // zero, not 0xFFFFFFFF.
        poner32(zip, e.descriptor ? 0 : e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(datos.size()));
        poner32(zip, e.descriptor ? 0 : e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(tam));
        poner16(zip, static_cast<std::uint32_t>(e.nombre.size()));
        poner16(zip, static_cast<std::uint32_t>(extra_local.size()));
        zip += e.nombre;
        zip += extra_local;
        zip += datos;
        if (e.descriptor) {
            poner32(zip, 0x08074b50);
            poner32(zip, c);
            poner32(zip, static_cast<std::uint32_t>(datos.size()));
            poner32(zip, static_cast<std::uint32_t>(tam));
        }
        // Central record.
        poner32(central, 0x02014b50);
        poner16(central, 0x031E);
        poner16(central, e.zip64 ? 45 : 20);
        poner16(central, banderas);
        poner16(central, e.metodo);
        poner32(central, 0);
        poner32(central, c);
        // The directory gives the sizes even when the local header has zeros. With ZIP64,
        // 0xFFFFFFFF sends the reader to the extra field instead.
        poner32(central, e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(datos.size()));
        poner32(central, e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(tam));
        poner16(central, static_cast<std::uint32_t>(e.nombre.size()));
        poner16(central, static_cast<std::uint32_t>(extra64.size()));
        poner16(central, 0);  // comment
        poner16(central, 0);  // disk
        poner16(central, 0);  // internal attributes
        poner32(central, 0);  // external attributes
        poner32(central, e.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(desplazamiento));
        central += e.nombre;
        central += extra64;
        registros.push_back(std::move(central));
    }
    // Reverses the directory records alone; each keeps the offset it was given, so they still
    // point at their own entries.
    if (op.central_al_reves) std::reverse(registros.begin(), registros.end());
    std::string central;
    for (const auto& r : registros) central += r;
    // Taken before the directory is appended, because the end records need the position where it
    // starts.
    const std::uint64_t pos_dir = zip.size();
    zip += central;
    if (op.fin64) {
        const std::uint64_t pos64 = zip.size();
        poner32(zip, 0x06064b50);
        // Counts the bytes after this field: 4 for the versions, 8 for the disk numbers and 32 for
        // the four 64-bit values make 44.
        poner64(zip, 44);
        poner16(zip, 45);
        poner16(zip, 45);
        poner32(zip, 0);
        poner32(zip, 0);
        poner64(zip, entradas.size());
        poner64(zip, entradas.size());
        poner64(zip, central.size());
        poner64(zip, pos_dir);
        // The locator holds the position of the ZIP64 end record and stands directly before the
        // ordinary end record, where readers look for it.
        poner32(zip, 0x07064b50);
        poner32(zip, 0);
        poner64(zip, pos64);
        poner32(zip, 1);
    }
    poner32(zip, 0x06054b50);
    poner16(zip, 0);
    poner16(zip, 0);
    // With fin64 the counts, size and offset are filled with ones, telling the reader to take the
    // real values from the ZIP64 record.
    poner16(zip, op.fin64 ? 0xFFFF : static_cast<std::uint32_t>(entradas.size()));
    poner16(zip, op.fin64 ? 0xFFFF : static_cast<std::uint32_t>(entradas.size()));
    poner32(zip, op.fin64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(central.size()));
    poner32(zip, op.fin64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pos_dir));
    poner16(zip, static_cast<std::uint32_t>(op.comentario.size()));
    zip += op.comentario;
    return zip;
}

}  // namespace prueba
