#include "sat/zip.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "sat/utf8.h"
#include "texto/utf8.h"

namespace corvan::sat {

namespace {

constexpr std::uint32_t FIRMA_LOCAL = 0x04034b50;
constexpr std::uint32_t FIRMA_CENTRAL = 0x02014b50;
constexpr std::uint32_t FIRMA_FIN = 0x06054b50;
constexpr std::uint32_t FIRMA_FIN64 = 0x06064b50;
constexpr std::uint32_t FIRMA_LOCALIZADOR64 = 0x07064b50;
constexpr std::uint32_t FIRMA_DESCRIPTOR = 0x08074b50;

constexpr std::uint16_t STORED = 0, DEFLATE = 8, BZIP2 = 12, LZMA = 14, ZSTD = 93, XZ = 95;

// Decoders get their input in slices of this size and hand back output in blocks of it.
constexpr std::size_t BLOQUE = 64 * 1024;
// What the xz decoder may allocate for its dictionary; the largest preset needs 64 MiB.
constexpr std::uint64_t MEMORIA_XZ = 256ull << 20;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}

// Code page 437, the characters 0x80 to 0xFF, for names that do not say they are UTF-8.
constexpr char16_t CP437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string nombre_entrada(std::span<const std::uint8_t> crudo, bool utf8) {
    if (utf8) return texto_utf8_con_reemplazo(std::string_view(reinterpret_cast<const char*>(crudo.data()), crudo.size()));
    std::string out;
    out.reserve(crudo.size());
    for (std::uint8_t c : crudo) poner_utf8(c < 0x80 ? c : CP437[c - 0x80], out);
    return out;
}

std::string citar(const EntradaZip& e) { return "\"" + e.nombre + "\""; }

// Where the decompressed bytes go: bounded by the declared size and by the caller's limit, their
// CRC kept on the way, each block handed on as it comes.
class Salida {
public:
    Salida(const EntradaZip& e, std::uint64_t limite, const DestinoZip& destino)
        : e_(e), limite_(limite), destino_(destino) {}
    // false (with the error set) when the bytes would go past what may be written, or the
    // destination refused them.
    bool poner(const void* p, std::size_t n) {
        if (n == 0) return true;
        if (n > e_.tam - std::min(tam_, e_.tam)) {
            error_ = "ZIP: la entrada " + citar(e_) + " descomprime más bytes de los que declara";
            return false;
        }
        if (n > limite_ - std::min(tam_, limite_)) {
            error_ = "ZIP: la entrada " + citar(e_) + " excede el límite de " + std::to_string(limite_) + " bytes";
            return false;
        }
        // Every decoder hands over at most one BLOQUE at a time.
        const auto* b = static_cast<const char*>(p);
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(b), static_cast<uInt>(n));
        tam_ += n;
        if (auto r = destino_(std::string_view(b, n)); !r) {
            error_ = r.error();
            return false;
        }
        return true;
    }
    std::uint64_t tam() const { return tam_; }
    std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
    const std::string& error() const { return error_; }

private:
    const EntradaZip& e_;
    std::uint64_t limite_;
    const DestinoZip& destino_;
    std::uint64_t tam_ = 0;
    uLong crc_ = crc32(0L, Z_NULL, 0);
    std::string error_;
};

std::string danada(const EntradaZip& e, std::string_view causa) {
    return "ZIP: la entrada " + citar(e) + " está dañada: " + std::string(causa);
}

Res<void> inflar(const EntradaZip& e, std::span<const std::uint8_t> in, Salida& s) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fallo("ZIP: no se pudo iniciar zlib");
    std::unique_ptr<z_stream, decltype(&inflateEnd)> fin(&z, &inflateEnd);
    std::array<unsigned char, BLOQUE> buf;
    std::size_t pos = 0;
    for (;;) {
        if (z.avail_in == 0 && pos < in.size()) {
            const std::size_t n = std::min(in.size() - pos, BLOQUE);
            z.next_in = const_cast<Bytef*>(in.data() + pos);
            z.avail_in = static_cast<uInt>(n);
            pos += n;
        }
        z.next_out = buf.data();
        z.avail_out = static_cast<uInt>(buf.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (!s.poner(buf.data(), buf.size() - z.avail_out)) return fallo(s.error());
        if (rc == Z_STREAM_END) return {};
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && pos == in.size())
            return fallo(danada(e, "los datos comprimidos terminan antes de tiempo"));
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fallo(danada(e, z.msg ? z.msg : "deflate inválido"));
    }
}

Res<void> bunzip(const EntradaZip& e, std::span<const std::uint8_t> in, Salida& s) {
    bz_stream b{};
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return fallo("ZIP: no se pudo iniciar bzip2");
    std::unique_ptr<bz_stream, decltype(&BZ2_bzDecompressEnd)> fin(&b, &BZ2_bzDecompressEnd);
    std::array<char, BLOQUE> buf;
    std::size_t pos = 0;
    for (;;) {
        if (b.avail_in == 0 && pos < in.size()) {
            const std::size_t n = std::min(in.size() - pos, BLOQUE);
            b.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data() + pos));
            b.avail_in = static_cast<unsigned>(n);
            pos += n;
        }
        b.next_out = buf.data();
        b.avail_out = static_cast<unsigned>(buf.size());
        const int rc = BZ2_bzDecompress(&b);
        const std::size_t hecho = buf.size() - b.avail_out;
        if (!s.poner(buf.data(), hecho)) return fallo(s.error());
        if (rc == BZ_STREAM_END) return {};
        if (rc == BZ_DATA_ERROR_MAGIC) return fallo(danada(e, "no es un flujo bzip2"));
        if (rc == BZ_MEM_ERROR) return fallo(danada(e, "sin memoria para descomprimir"));
        if (rc != BZ_OK) return fallo(danada(e, "datos bzip2 inválidos"));
        if (hecho == 0 && b.avail_in == 0 && pos == in.size())
            return fallo(danada(e, "los datos comprimidos terminan antes de tiempo"));
    }
}

std::string texto_lzma(lzma_ret rc) {
    switch (rc) {
        case LZMA_MEM_ERROR: return "sin memoria para descomprimir";
        case LZMA_MEMLIMIT_ERROR: return "el diccionario excede la memoria permitida";
        case LZMA_FORMAT_ERROR: return "formato no reconocido";
        case LZMA_OPTIONS_ERROR: return "opciones de compresión no soportadas";
        case LZMA_DATA_ERROR: return "datos comprimidos inválidos";
        case LZMA_BUF_ERROR: return "los datos comprimidos terminan antes de tiempo";
        default: return "error de liblzma " + std::to_string(static_cast<int>(rc));
    }
}

Res<void> correr_lzma(const EntradaZip& e, lzma_stream& z, std::span<const std::uint8_t> in, Salida& s) {
    std::array<std::uint8_t, BLOQUE> buf;
    std::size_t pos = 0;
    for (;;) {
        if (z.avail_in == 0 && pos < in.size()) {
            const std::size_t n = std::min(in.size() - pos, BLOQUE);
            z.next_in = in.data() + pos;
            z.avail_in = n;
            pos += n;
        }
        z.next_out = buf.data();
        z.avail_out = buf.size();
        const lzma_ret rc = lzma_code(&z, pos == in.size() ? LZMA_FINISH : LZMA_RUN);
        if (!s.poner(buf.data(), buf.size() - z.avail_out)) return fallo(s.error());
        if (rc == LZMA_STREAM_END) return {};
        if (rc != LZMA_OK) return fallo(danada(e, texto_lzma(rc)));
    }
}

// ZIP's LZMA: a 4-byte header (version, properties size), the 5 properties, then a raw LZMA1
// stream whose end marker is optional (general-purpose bit 1 says it is there).
Res<void> deslzma(const EntradaZip& e, std::span<const std::uint8_t> in, Salida& s) {
    if (in.size() < 4) return fallo(danada(e, "cabecera LZMA incompleta"));
    const std::uint16_t tam_props = u16(in.data() + 2);
    if (tam_props != 5 || in.size() < 4u + tam_props) return fallo(danada(e, "cabecera LZMA inválida"));
    lzma_filter filtro{LZMA_FILTER_LZMA1EXT, nullptr};
    if (lzma_properties_decode(&filtro, nullptr, in.data() + 4, tam_props) != LZMA_OK)
        return fallo(danada(e, "propiedades LZMA inválidas"));
    std::unique_ptr<void, void (*)(void*)> props(filtro.options, [](void* p) { free(p); });
    auto* op = static_cast<lzma_options_lzma*>(filtro.options);
    // A dictionary larger than the whole output is never used past the output; capping it keeps
    // a lying header from reserving gigabytes. The declared size can lie too, so the dictionary
    // gets the same budget as the xz decoder (the largest preset needs 64 MiB).
    const std::uint64_t util =
        std::min<std::uint64_t>(std::max<std::uint64_t>(e.tam, LZMA_DICT_SIZE_MIN), MEMORIA_XZ);
    if (op->dict_size > util) op->dict_size = static_cast<std::uint32_t>(util);
    op->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*op, e.tam);
    lzma_filter cadena[2] = {filtro, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream z = LZMA_STREAM_INIT;
    const lzma_ret rc = lzma_raw_decoder(&z, cadena);
    std::unique_ptr<lzma_stream, decltype(&lzma_end)> fin(&z, &lzma_end);
    if (rc != LZMA_OK) return fallo(danada(e, texto_lzma(rc)));
    return correr_lzma(e, z, in.subspan(4u + tam_props), s);
}

Res<void> desxz(const EntradaZip& e, std::span<const std::uint8_t> in, Salida& s) {
    lzma_stream z = LZMA_STREAM_INIT;
    const lzma_ret rc = lzma_stream_decoder(&z, MEMORIA_XZ, 0);
    std::unique_ptr<lzma_stream, decltype(&lzma_end)> fin(&z, &lzma_end);
    if (rc != LZMA_OK) return fallo(danada(e, texto_lzma(rc)));
    return correr_lzma(e, z, in, s);
}

Res<void> deszstd(const EntradaZip& e, std::span<const std::uint8_t> in, Salida& s) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> ctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!ctx) return fallo("ZIP: no se pudo iniciar zstd");
    // The library's default window ceiling (128 MiB) bounds what a frame header may ask for.
    ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, 27);
    std::array<std::uint8_t, BLOQUE> buf;
    ZSTD_inBuffer entrada{in.data(), in.size(), 0};
    std::size_t pendiente = 1;
    while (true) {
        ZSTD_outBuffer salida{buf.data(), buf.size(), 0};
        pendiente = ZSTD_decompressStream(ctx.get(), &salida, &entrada);
        if (ZSTD_isError(pendiente)) return fallo(danada(e, ZSTD_getErrorName(pendiente)));
        if (!s.poner(buf.data(), salida.pos)) return fallo(s.error());
        // A finished frame with nothing left to read or flush ends the entry; further frames
        // in the same entry are decoded too.
        if (pendiente == 0 && entrada.pos == entrada.size) return {};
        if (entrada.pos == entrada.size && salida.pos < salida.size)
            return fallo(danada(e, "los datos comprimidos terminan antes de tiempo"));
    }
}

// A stretch [inicio, fin) of the archive and what the reader takes it for: an entry (its index)
// or one of the directory's own records.
struct Tramo {
    std::uint64_t inicio = 0;
    std::uint64_t fin = 0;
    std::size_t quien = 0;
};
constexpr std::size_t DIRECTORIO = std::numeric_limits<std::size_t>::max();
constexpr std::size_t FIN_DIRECTORIO = DIRECTORIO - 1;
constexpr std::size_t FIN64 = DIRECTORIO - 2;
constexpr std::size_t LOCALIZADOR64 = DIRECTORIO - 3;

// Where entry e's compressed data stand: after its local header, as long as that header says.
Res<std::span<const std::uint8_t>> datos_locales(std::span<const std::uint8_t> d, const EntradaZip& e) {
    const std::uint64_t n = d.size();
    if (e.desplazamiento > n || n - e.desplazamiento < 30 || u32(d.data() + e.desplazamiento) != FIRMA_LOCAL)
        return fallo("ZIP inválido: la cabecera local de " + citar(e) + " no está donde se indica");
    const std::uint8_t* l = d.data() + e.desplazamiento;
    const std::uint64_t inicio = e.desplazamiento + 30 + u16(l + 26) + u16(l + 28);
    if (inicio > n || n - inicio < e.tam_comprimido)
        return fallo("ZIP inválido: los datos de " + citar(e) + " están truncados");
    return d.subspan(static_cast<std::size_t>(inicio), static_cast<std::size_t>(e.tam_comprimido));
}

// Where the stretch of entry e ends: its local header (as long as that header says), its
// compressed data and, when flagged, the data descriptor after them. The descriptor is counted at
// its smallest (12 bytes, 16 with its signature): its ZIP64 form cannot be told apart for sure,
// and counting too little only lets a harmless overlap through, while counting too much would
// refuse a good archive. Nothing when the local header is not where the directory says or the data
// run past the end: such an entry is never read, and reading it says why.
std::optional<std::uint64_t> fin_de(std::span<const std::uint8_t> d, const EntradaZip& e) {
    auto datos = datos_locales(d, e);
    if (!datos) return std::nullopt;
    std::uint64_t fin = static_cast<std::uint64_t>(datos->data() - d.data()) + datos->size();
    if ((e.banderas & 0x0008u) != 0) fin += (d.size() - fin >= 4 && u32(d.data() + fin) == FIRMA_DESCRIPTOR) ? 16 : 12;
    return fin;
}

std::string nombre_tramo(const std::vector<EntradaZip>& entradas, std::size_t quien) {
    switch (quien) {
        case DIRECTORIO: return "el directorio central";
        case FIN_DIRECTORIO: return "el fin del directorio central";
        case FIN64: return "el registro final ZIP64";
        case LOCALIZADOR64: return "el localizador ZIP64";
        default: return citar(entradas[quien]);
    }
}

// Two names for the same bytes let a small archive unpack the same data over and over, each copy
// within every per-entry limit, and an entry over the directory reads the directory as data: no
// honest tool writes either, so the archive is damaged. Sorted by where they start, two stretches
// overlap exactly when some stretch starts before the one before it ends, so one pass over
// neighbours finds any overlap. `registros` are the directory's own stretches, in file order.
Res<void> sin_traslapes(std::span<const std::uint8_t> d, const std::vector<EntradaZip>& entradas,
                        const std::vector<Tramo>& registros) {
    std::vector<Tramo> tramos;
    tramos.reserve(entradas.size() + registros.size());
    for (std::size_t i = 0; i < entradas.size(); ++i) tramos.push_back({entradas[i].desplazamiento, 0, i});
    tramos.insert(tramos.end(), registros.begin(), registros.end());
    // Every stretch holds at least one byte, so two that start together overlap whatever their
    // ends: the start alone orders them.
    const auto antes = [](const Tramo& a, const Tramo& b) {
        return a.inicio != b.inicio ? a.inicio < b.inicio : a.quien < b.quien;
    };
    // Writers list the entries in the order of their data, so most archives arrive sorted; and
    // the local headers are then read in file order, not all over the archive.
    if (!std::is_sorted(tramos.begin(), tramos.end(), antes)) std::sort(tramos.begin(), tramos.end(), antes);
    std::size_t m = 0;
    for (Tramo t : tramos) {
        if (t.quien < entradas.size()) {
            const auto fin = fin_de(d, entradas[t.quien]);
            if (!fin) continue;
            t.fin = *fin;
        }
        if (m > 0 && t.inicio < tramos[m - 1].fin)
            return fallo("ZIP inválido: el archivo está dañado: " + nombre_tramo(entradas, tramos[m - 1].quien) +
                         " y " + nombre_tramo(entradas, t.quien) + " ocupan los mismos bytes");
        tramos[m++] = t;
    }
    return {};
}

}  // namespace

Res<ArchivoZip> ArchivoZip::abrir(std::string_view datos) {
    return abrir(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(datos.data()), datos.size()));
}

Res<ArchivoZip> ArchivoZip::abrir(std::span<const std::uint8_t> d) {
    const std::uint8_t* p = d.data();
    const std::size_t n = d.size();
    if (n < 22) return fallo("ZIP inválido: no se encontró el fin del directorio central");
    // The end record is the last 22 bytes unless a comment (up to 65535 bytes) follows it.
    std::size_t fin = n;
    const std::size_t desde = n - 22;
    const std::size_t hasta = desde > 0xFFFF ? desde - 0xFFFF : 0;
    for (std::size_t i = desde + 1; i-- > hasta;) {
        if (u32(p + i) == FIRMA_FIN && i + 22 + u16(p + i + 20) <= n) {
            fin = i;
            break;
        }
    }
    if (fin == n) return fallo("ZIP inválido: no se encontró el fin del directorio central");

    std::uint64_t total = u16(p + fin + 10);
    std::uint64_t tam_dir = u32(p + fin + 12);
    std::uint64_t pos_dir = u32(p + fin + 16);
    if (u16(p + fin + 4) != 0 || u16(p + fin + 6) != 0)
        return fallo("ZIP inválido: los archivos en varios volúmenes no se admiten");

    // The directory's own records, in the order a writer leaves them.
    std::vector<Tramo> registros;
    // ZIP64: a locator right before the end record points at the 64-bit end record.
    if (fin >= 20 && u32(p + fin - 20) == FIRMA_LOCALIZADOR64) {
        const std::uint64_t pos64 = u64(p + fin - 20 + 8);
        if (pos64 > n || n - pos64 < 56 || u32(p + pos64) != FIRMA_FIN64)
            return fallo("ZIP inválido: el registro final ZIP64 no está donde se indica");
        total = u64(p + pos64 + 32);
        tam_dir = u64(p + pos64 + 40);
        pos_dir = u64(p + pos64 + 48);
        // Only the fixed part of the record: some writers count its size field wrong, and what
        // follows the fixed part is never read.
        registros.push_back({pos64, pos64 + 56, FIN64});
        registros.push_back({fin - 20, fin, LOCALIZADOR64});
    }
    if (pos_dir > n || tam_dir > n - pos_dir)
        return fallo("ZIP inválido: el directorio central está fuera del archivo");
    // Each directory record takes at least 46 bytes: a count that cannot fit is a lie.
    if (total > tam_dir / 46) return fallo("ZIP inválido: el directorio central está truncado");

    std::vector<EntradaZip> entradas;
    entradas.reserve(static_cast<std::size_t>(total));
    std::uint64_t pos = pos_dir;
    const std::uint64_t fin_dir = pos_dir + tam_dir;
    for (std::uint64_t k = 0; k < total; ++k) {
        if (fin_dir - pos < 46 || u32(p + pos) != FIRMA_CENTRAL)
            return fallo("ZIP inválido: el directorio central está truncado o dañado (entrada " +
                         std::to_string(k + 1) + ")");
        const std::uint8_t* r = p + pos;
        const std::size_t largo_nombre = u16(r + 28), largo_extra = u16(r + 30), largo_coment = u16(r + 32);
        if (fin_dir - pos < 46u + largo_nombre + largo_extra + largo_coment)
            return fallo("ZIP inválido: el directorio central está truncado o dañado (entrada " +
                         std::to_string(k + 1) + ")");
        EntradaZip e;
        e.banderas = u16(r + 8);
        e.metodo = u16(r + 10);
        e.crc32 = u32(r + 16);
        e.tam_comprimido = u32(r + 20);
        e.tam = u32(r + 24);
        e.desplazamiento = u32(r + 42);
        const std::uint16_t disco = u16(r + 34);
        e.nombre = nombre_entrada({r + 46, largo_nombre}, (e.banderas & 0x0800u) != 0);
        // The ZIP64 extra field holds, in this order, only the values saturated above.
        const std::uint8_t* x = r + 46 + largo_nombre;
        const std::uint8_t* x_fin = x + largo_extra;
        while (x_fin - x >= 4) {
            const std::uint16_t id = u16(x), tam = u16(x + 2);
            if (static_cast<std::size_t>(x_fin - x - 4) < tam) break;
            if (id == 0x0001) {
                const std::uint8_t* c = x + 4;
                const std::uint8_t* c_fin = c + tam;
                auto tomar = [&](std::uint64_t& v) -> bool {
                    if (c_fin - c < 8) return false;
                    v = u64(c);
                    c += 8;
                    return true;
                };
                bool ok = true;
                if (e.tam == 0xFFFFFFFFu) ok = ok && tomar(e.tam);
                if (e.tam_comprimido == 0xFFFFFFFFu) ok = ok && tomar(e.tam_comprimido);
                if (e.desplazamiento == 0xFFFFFFFFu) ok = ok && tomar(e.desplazamiento);
                if (!ok) return fallo("ZIP inválido: el campo ZIP64 de " + citar(e) + " está incompleto");
                break;
            }
            x += 4 + tam;
        }
        if (disco != 0 && disco != 0xFFFF)
            return fallo("ZIP inválido: los archivos en varios volúmenes no se admiten");
        entradas.push_back(std::move(e));
        pos += 46u + largo_nombre + largo_extra + largo_coment;
    }
    if (tam_dir > 0) registros.insert(registros.begin(), {pos_dir, fin_dir, DIRECTORIO});
    registros.push_back({fin, fin + 22 + u16(p + fin + 20), FIN_DIRECTORIO});
    if (auto r = sin_traslapes(d, entradas, registros); !r) return fallo(r.error());
    return ArchivoZip(d, std::move(entradas));
}

Res<std::span<const std::uint8_t>> ArchivoZip::datos_de(const EntradaZip& e) const { return datos_locales(datos_, e); }

Res<void> ArchivoZip::abrir_entrada(std::size_t i) const {
    const EntradaZip& e = entradas_.at(i);
    if (e.cifrada() || (e.banderas & 0x0040u) != 0 || e.metodo == 99)
        return fallo("ZIP: la entrada " + citar(e) + " está cifrada y no se puede leer");
    switch (e.metodo) {
        case STORED: case DEFLATE: case BZIP2: case LZMA: case ZSTD: case XZ: break;
        default:
            return fallo("ZIP: la entrada " + citar(e) + " usa el método de compresión " + std::to_string(e.metodo) +
                         ", que no se admite");
    }
    auto d = datos_de(e);
    if (!d) return fallo(d.error());
    return {};
}

Res<void> ArchivoZip::leer_hacia(std::size_t i, const DestinoZip& destino, std::uint64_t limite) const {
    if (auto r = abrir_entrada(i); !r) return fallo(r.error());
    const EntradaZip& e = entradas_[i];
    auto in = datos_de(e);
    if (!in) return fallo(in.error());
    Salida s(e, limite, destino);
    Res<void> r;
    switch (e.metodo) {
        case STORED:
            if (e.tam_comprimido != e.tam)
                return fallo(danada(e, "tamaños comprimido y original distintos en una entrada sin compresión"));
            for (std::size_t k = 0; k < in->size(); k += BLOQUE)
                if (!s.poner(in->data() + k, std::min(BLOQUE, in->size() - k))) return fallo(s.error());
            break;
        case DEFLATE: r = inflar(e, *in, s); break;
        case BZIP2: r = bunzip(e, *in, s); break;
        case LZMA: r = deslzma(e, *in, s); break;
        case ZSTD: r = deszstd(e, *in, s); break;
        case XZ: r = desxz(e, *in, s); break;
    }
    if (!r) return fallo(r.error());
    if (s.tam() != e.tam)
        return fallo("ZIP: la entrada " + citar(e) + " descomprime menos bytes de los que declara");
    if (s.crc() != e.crc32) return fallo("ZIP: la entrada " + citar(e) + " está dañada: el CRC no coincide");
    return {};
}

Res<std::string> ArchivoZip::leer(std::size_t i, std::uint64_t limite) const {
    std::string out;
    // Reserve what is plausible, never what a lying header claims.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({entradas_.at(i).tam, limite, 1u << 20})));
    auto r = leer_hacia(i, [&](std::string_view bloque) -> Res<void> {
        out.append(bloque);
        return {};
    }, limite);
    if (!r) return fallo(r.error());
    return out;
}

}  // namespace corvan::sat
