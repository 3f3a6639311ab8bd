// Unpacking a SAT package: Base64 decoding, the ZIP reader per compression method, and the whole
// write of a package's XML files into a folder. Prints throughput figures.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sat/base64_estricto.h"
#include "sat/desempaque.h"
#include "sat/firma.h"
#include "sat/zip.h"

namespace {

using Reloj = std::chrono::steady_clock;

// A CFDI 4.0 of realistic size and variety (several line items, taxes, the stamp).
std::string cfdi(std::mt19937& g, int i) {
    // The decimals run from 10 to 99, so there are two digits without padding, as in 1234.57.
    auto num = [&](int max) { return std::to_string(g() % max) + "." + std::to_string(10 + g() % 90); };
    std::string s = R"(<?xml version="1.0" encoding="UTF-8"?><cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/4" )"
                    R"(xmlns:tfd="http://www.sat.gob.mx/TimbreFiscalDigital" Version="4.0" Serie="A" Folio=")" +
                    std::to_string(i) + R"(" Fecha="2024-01-)" + std::to_string(10 + i % 18) +
                    R"(T10:15:00" SubTotal=")" + num(90000) + R"(" Moneda="MXN" Total=")" + num(100000) +
                    R"(" TipoDeComprobante="I" Exportacion="01" MetodoPago="PUE" LugarExpedicion="06000">)";
    s += R"(<cfdi:Emisor Rfc="EKU9003173C9" Nombre="ESCUELA KEMPER URGATE" RegimenFiscal="601"/>)";
    s += R"(<cfdi:Receptor Rfc="XAXX010101000" Nombre="PUBLICO EN GENERAL" DomicilioFiscalReceptor="06000" )"
         R"(RegimenFiscalReceptor="616" UsoCFDI="S01"/><cfdi:Conceptos>)";
    // The number of line items, 1 to 8, is drawn once in the initializer, so the loop's limit does
    // not change while its body draws more numbers.
    for (int k = 0, n = 1 + static_cast<int>(g() % 8); k < n; ++k)
        s += R"(<cfdi:Concepto ClaveProdServ="01010101" Cantidad=")" + std::to_string(1 + g() % 20) +
             R"(" ClaveUnidad="H87" Descripcion="Artículo de prueba número )" + std::to_string(g() % 100000) +
             R"(" ValorUnitario=")" + num(5000) + R"(" Importe=")" + num(50000) +
             R"(" ObjetoImp="02"><cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base=")" + num(50000) +
             R"(" Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe=")" + num(8000) +
             R"("/></cfdi:Traslados></cfdi:Impuestos></cfdi:Concepto>)";
    s += R"(</cfdi:Conceptos><cfdi:Complemento><tfd:TimbreFiscalDigital Version="1.1" UUID=")";
    static const char* HEX = "0123456789ABCDEF";
    // Hyphens at positions 8, 13, 18 and 23 give the 8-4-4-4-12 shape of a UUID, 36 characters in
    // all.
    for (int k = 0; k < 36; ++k) s += (k == 8 || k == 13 || k == 18 || k == 23) ? '-' : HEX[g() % 16];
    s += R"(" FechaTimbrado="2024-01-20T10:16:00" SelloCFD=")";
    // Random Base64 characters carry 6 bits each, so these 344 cannot shrink much below 258 bytes.
    // They keep the documents from compressing unrealistically well.
    for (int k = 0; k < 344; ++k) s += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[g() % 64];
    s += R"("/></cfdi:Complemento></cfdi:Comprobante>)";
    return s;
}

// Returns the entry data for one ZIP method code: 0 stored, 8 deflate, 12 bzip2, 93 zstd, 95 xz.
// The caller must pass one of these five, and the same code must go into the entry's headers.
std::string comprimir(std::uint16_t metodo, const std::string& d) {
    // Each compressor below runs in a single call, so the buffer must hold the whole result even
    // when the data grows. For 1,000 bytes of input it has 5,596.
    std::string out(d.size() + d.size() / 2 + 4096, '\0');
    if (metodo == 0) return d;
    if (metodo == 8) {
        // Negative window bits ask zlib for a raw deflate stream; a ZIP entry holds no zlib header
        // or checksum of its own.
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
        z.avail_in = static_cast<uInt>(d.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
    } else if (metodo == 12) {
        // Goes in as the capacity of the buffer and comes back as the compressed length.
        unsigned n = static_cast<unsigned>(out.size());
        BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(d.data()), static_cast<unsigned>(d.size()), 9, 0, 0);
        out.resize(n);
    } else if (metodo == 93) {
        out.resize(ZSTD_compress(out.data(), out.size(), d.data(), d.size(), 3));
    } else if (metodo == 95) {
        // The encoder writes from this offset and advances it, so it ends up as the length of the
        // .xz stream.
        std::size_t pos = 0;
        lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(d.data()),
                                d.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size());
        out.resize(pos);
    }
    return out;
}

// Appends the low bytes of the value, least significant first, as ZIP fields require: 0x04034b50
// in 4 bytes becomes 50 4B 03 04, which starts with "PK".
void poner(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// `barajar`: the central directory lists the entries in random order instead of the order of
// their data, as some writers leave it; opening must not depend on that order being kept.
std::string armar_zip(const std::vector<std::string>& xmls, std::uint16_t metodo, bool barajar = false) {
    // The archive is laid out as local headers with their data, then the central directory, then
    // the end records. Central records are collected aside meanwhile, because they may be shuffled
    // and must follow all the data.
    std::string zip;
    std::vector<std::string> registros;
    for (std::size_t i = 0; i < xmls.size(); ++i) {
        std::string central;
        const std::string nombre = "cfdi-" + std::to_string(i) + ".xml";
        const std::string c = comprimir(metodo, xmls[i]);
        // The CRC is taken over the uncompressed document whatever the method, since a reader
        // checks it after unpacking.
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(xmls[i].data()), static_cast<uInt>(xmls[i].size()));
        // Must be read before the local header is appended: the central record stores it as the
        // place where this entry begins.
        const std::uint64_t pos = zip.size();
        // Sizes and CRC are already known, so they go straight into the local header and the flags
        // stay 0, with no data descriptor after the data.
        poner(zip, 0x04034b50, 4); poner(zip, 63, 2); poner(zip, 0, 2); poner(zip, metodo, 2); poner(zip, 0, 4);
        poner(zip, crc, 4); poner(zip, c.size(), 4); poner(zip, xmls[i].size(), 4); poner(zip, nombre.size(), 2);
        poner(zip, 0, 2);
        zip += nombre + c;
        // Repeats the method, CRC, sizes and name of the local header. The two must agree, so a
        // change to one belongs in the other as well.
        poner(central, 0x02014b50, 4); poner(central, 63, 2); poner(central, 63, 2); poner(central, 0, 2);
        poner(central, metodo, 2); poner(central, 0, 4); poner(central, crc, 4); poner(central, c.size(), 4);
        poner(central, xmls[i].size(), 4); poner(central, nombre.size(), 2); poner(central, 0, 12);
        poner(central, pos, 4);
        central += nombre;
        registros.push_back(std::move(central));
    }
    // Only whole records change places, each with its own offset, so the archive stays valid. The
    // fixed seed gives the same order on each run.
    if (barajar) std::shuffle(registros.begin(), registros.end(), std::mt19937(7));
    std::string central;
    for (const auto& r : registros) central += r;
    const std::uint64_t pos_dir = zip.size();
    zip += central;
    // Past 65,535 entries the count only fits in the ZIP64 end record.
    const bool zip64 = xmls.size() > 0xFFFF;
    if (zip64) {
        // The locator written after the ZIP64 end record has to point back to it, so its position
        // is kept here.
        const std::uint64_t pos64 = zip.size();
        // The 44 is the length of what follows the size field in this record: 2 + 2 + 8 + 8 + 8 +
        // 8 + 8 bytes.
        poner(zip, 0x06064b50, 4); poner(zip, 44, 8); poner(zip, 45, 2); poner(zip, 45, 2); poner(zip, 0, 8);
        poner(zip, xmls.size(), 8); poner(zip, xmls.size(), 8); poner(zip, central.size(), 8); poner(zip, pos_dir, 8);
        poner(zip, 0x07064b50, 4); poner(zip, 0, 4); poner(zip, pos64, 8); poner(zip, 1, 4);
    }
    // 0xFFFF tells the reader to take the count from the ZIP64 record: 200,000 entries are written
    // as 65,535 here, 5,000 as themselves. Directory size and offset stay in 4-byte fields, so the
    // archive must remain under 4 GiB.
    const std::uint64_t cuenta = zip64 ? 0xFFFF : xmls.size();
    poner(zip, 0x06054b50, 4); poner(zip, 0, 4); poner(zip, cuenta, 2); poner(zip, cuenta, 2);
    poner(zip, central.size(), 4); poner(zip, pos_dir, 4); poner(zip, 0, 2);
    return zip;
}

double segundos(Reloj::time_point a) { return std::chrono::duration<double>(Reloj::now() - a).count(); }

// Opening a package of hundreds of thousands of small entries: the central directory is read and
// every entry's place in the archive checked before any of them is unpacked.
void abrir_muchas_entradas(std::size_t cuantas) {
    std::vector<std::string> chicos;
    chicos.reserve(cuantas);
    for (std::size_t i = 0; i < cuantas; ++i) chicos.push_back("<cfdi:Comprobante Folio=\"" + std::to_string(i) + "\"/>");
    for (bool barajar : {false, true}) {
        // Entries are stored uncompressed and the archive is built outside the clock, leaving the
        // opening alone to be timed.
        const std::string zip = armar_zip(chicos, 0, barajar);
        double mejor = 1e9;
        bool ok = true;
        for (int vez = 0; vez < 5; ++vez) {
            const auto t = Reloj::now();
            auto z = corvan::sat::ArchivoZip::abrir(zip);
            // The best of five runs is kept, as the one least disturbed by other work. The time is
            // taken before the checks and before the archive object is destroyed.
            mejor = std::min(mejor, segundos(t));
            ok = ok && z && z->size() == cuantas;
        }
        std::printf("apertura de %zu entradas (directorio %s): %.1f ms, %.0f entradas/s (%s)\n", cuantas,
                    barajar ? "barajado" : "en orden", mejor * 1e3, static_cast<double>(cuantas) / mejor,
                    ok ? "ok" : "FALLO");
    }
}

}  // namespace

int main() {
    std::mt19937 g(2024);
    std::vector<std::string> xmls;
    std::size_t total = 0;
    for (int i = 0; i < 5000; ++i) {
        xmls.push_back(cfdi(g, i));
        total += xmls.back().size();
    }
    // Reading speed is given in uncompressed MiB for every method, so the rows compare directly
    // however small each archive is.
    const double mb = static_cast<double>(total) / (1 << 20);
    std::printf("paquete: %zu CFDI, %.1f MiB sin comprimir\n", xmls.size(), mb);

    const auto dir = std::filesystem::temp_directory_path() / ("bench-paquete-" + std::to_string(::getpid()));
    for (auto [nombre, metodo] : std::vector<std::pair<const char*, std::uint16_t>>{
             {"stored", 0}, {"deflate", 8}, {"bzip2", 12}, {"zstd", 93}, {"xz", 95}}) {
        const std::string zip = armar_zip(xmls, metodo);
        auto t = Reloj::now();
        auto z = corvan::sat::ArchivoZip::abrir(zip);
        std::size_t leidos = 0;
        // The time covers opening the archive as well as unpacking each entry. The sum of unpacked
        // sizes is compared with the generated total when the row is printed.
        for (std::size_t i = 0; i < z->size(); ++i) leidos += z->leer(i)->size();
        const double s_leer = segundos(t);
        t = Reloj::now();
        auto r = corvan::sat::desempacar_paquete(zip, dir.string());
        const double s_escribir = segundos(t);
        // Removed after the clock is read, so that each method writes into a folder that does not
        // exist yet and deletion is not counted.
        std::filesystem::remove_all(dir);
        std::printf("%-8s zip %6.1f MiB | lectura %7.1f MiB/s | desempaque a disco %6.0f archivos/s (%s)\n", nombre,
                    static_cast<double>(zip.size()) / (1 << 20), mb / s_leer, xmls.size() / s_escribir,
                    r && leidos == total ? "ok" : "FALLO");
    }
    const std::string zip = armar_zip(xmls, 8);
    // Encoding happens before the clock starts. The rate below is per MiB of Base64 text, which
    // has 4 characters for every 3 bytes of the archive.
    const std::string texto = corvan::sat::base64(std::span(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
    auto t = Reloj::now();
    auto d = corvan::sat::decodificar_base64_estricto(texto);
    std::printf("base64 estricto: %.1f MiB/s (%s)\n", static_cast<double>(texto.size()) / (1 << 20) / segundos(t),
                d && *d == zip ? "ok" : "FALLO");
    // Well past 65,535 entries, so this run also goes through the ZIP64 end record, which the
    // 5,000 documents above do not need.
    abrir_muchas_entradas(200000);
}
