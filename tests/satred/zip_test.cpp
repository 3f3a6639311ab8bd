// The ZIP reader: every method, ZIP64, data descriptors, names, and archives that lie.
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sat/desempaque.h"
#include "sat/zip.h"
#include "satred/fabrica_zip.h"

using corvan::sat::ArchivoZip;
using prueba::EntradaFab;
using prueba::fabricar_zip;

namespace {

// The generator is seeded by the caller, so the same size and seed give the same text on each run
// and a failure can be repeated. The random bytes take any value, zero and invalid UTF-8 included,
// so the content must be handled as bytes and not as text.
std::string texto_variado(std::size_t n, unsigned semilla) {
    // Half repetitive, half random: compressible but not trivially so.
    std::mt19937 g(semilla);
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        if (g() % 2) s += "<cfdi:Concepto Importe=\"" + std::to_string(g() % 100000) + ".00\"/>\n";
        else s += static_cast<char>(g() & 0xFF);
    }
    // The last XML line added can run past n; cutting it makes the size exact, which the cases
    // built on contenido.size() and on declared sizes need.
    s.resize(n);
    return s;
}

// A file that cannot be opened gives an empty string and no error here; the tests notice it later,
// because an empty archive does not open.
std::string leer_archivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Goes from the most significant byte, the last one, down to the first: bytes 01 02 give 0x0201,
// 513. The cast to uint8_t keeps a char of 0x80 or more from being sign-extended and filling the
// upper bits. The caller must make sure that pos + bytes lies within the string.
std::uint64_t leer_le(const std::string& s, std::size_t pos, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[pos + i]);
    return v;
}

// Adds `delta` to the little-endian field of `bytes` bytes at `pos`.
std::string sumar_campo(std::string zip, std::size_t pos, int bytes, std::int64_t delta) {
    // A negative delta works as well, since unsigned addition wraps and the loop writes back just
    // the low bytes of the field. The archive is taken by value, so the caller's copy stays intact
    // and can serve for several cases.
    std::uint64_t v = leer_le(zip, pos, bytes) + static_cast<std::uint64_t>(delta);
    for (int i = 0; i < bytes; ++i, v >>= 8) zip[pos + i] = static_cast<char>(v & 0xFF);
    return zip;
}

// Where the indice-th central record starts, in an archive without comment nor ZIP64 end record.
std::size_t registro_central(const std::string& zip, std::size_t indice) {
    // Without a comment the end record is the last 22 bytes, and the directory's offset sits at
    // byte 16 of it, 6 from the end. Each central record is 46 fixed bytes plus name, extra field
    // and comment, whose lengths are at 28, 30 and 32; a record for a.xml with neither of the last
    // two takes 51.
    std::size_t pos = leer_le(zip, zip.size() - 6, 4);
    for (std::size_t k = 0; k < indice; ++k)
        pos += 46 + leer_le(zip, pos + 28, 2) + leer_le(zip, pos + 30, 2) + leer_le(zip, pos + 32, 2);
    return pos;
}

// Lists one level, by bare name, in a set so that the order of the file system does not matter.
// The iterator throws on a missing directory, so an empty result means that the directory exists
// and holds nothing.
std::set<std::string> archivos_en(const std::filesystem::path& dir) {
    std::set<std::string> nombres;
    for (const auto& e : std::filesystem::directory_iterator(dir)) nombres.insert(e.path().filename());
    return nombres;
}

}  // namespace

TEST(Zip, CadaMetodoDevuelveElContenidoExacto) {
    const std::string grande = texto_variado(300 * 1024, 7);  // several decoder blocks
    for (std::uint16_t metodo : {0, 8, 12, 14, 93, 95}) {
        // The null pointer stands for empty content, so each method is tried with 307,200 bytes
        // and with none, where a decoder has to finish without producing a byte.
        for (const std::string* contenido : {&grande, static_cast<const std::string*>(nullptr)}) {
            const std::string c = contenido ? *contenido : std::string();
            SCOPED_TRACE("método " + std::to_string(metodo) + ", " + std::to_string(c.size()) + " bytes");
            // The second entry shows that reading is right past the first one's data too, not just
            // at the start of the archive.
            const std::string zip = fabricar_zip({{"a.xml", c, metodo}, {"b.xml", "<b/>", metodo}});
            auto z = ArchivoZip::abrir(zip);
            ASSERT_TRUE(z) << z.error();
            ASSERT_EQ(z->size(), 2u);
            EXPECT_EQ(z->entradas()[0].metodo, metodo);
            auto a = z->leer(0);
            ASSERT_TRUE(a) << a.error();
            EXPECT_EQ(*a, c);
            auto b = z->leer(1);
            ASSERT_TRUE(b) << b.error();
            EXPECT_EQ(*b, "<b/>");
        }
    }
}

// An LZMA stream may close with an end marker or leave its end to the declared size. The reader
// has to stop at the right byte in both forms, also when there is no content at all.
TEST(Zip, LzmaConYSinMarcaDeFin) {
    for (bool fin : {true, false}) {
        for (const std::string& c : {std::string(), std::string("x"), texto_variado(100000, 3)}) {
            SCOPED_TRACE(std::string(fin ? "con" : "sin") + " marca, " + std::to_string(c.size()) + " bytes");
            EntradaFab e{"l.xml", c, 14};
            e.fin_lzma = fin;
            const std::string zip = fabricar_zip({e});
            auto z = ArchivoZip::abrir(zip);
            ASSERT_TRUE(z) << z.error();
            auto r = z->leer(0);
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, c);
        }
    }
}

TEST(Zip, Zip64DescriptorComentarioYPrefijo) {
    // 5,000 bytes would fit the ordinary 32-bit fields; the ZIP64 form is asked for on purpose, so
    // that its path is tested without a file of several gigabytes. The check on tam below then
    // proves that the real size was found.
    EntradaFab a{"a64.xml", texto_variado(5000, 1), 8};
    a.zip64 = true;
    EntradaFab b{"desc.xml", texto_variado(7000, 2), 95};
    // A data descriptor puts the CRC and the sizes after the data, so bytes that belong to no
    // header or content stand between this entry and the next.
    b.descriptor = true;
    EntradaFab c{"sin-comp.xml", "hola", 0};
    c.zip64 = true;
    prueba::OpcionesZip op;
    op.fin64 = true;
    // The comment contains the signature of the end record itself. It comes after the real record,
    // so a search going backwards from the end meets this false one first and must reject it and
    // go on.
    op.comentario = std::string("comentario con PK\x05\x06 adentro", 28);
    // These 17 bytes come before the first local header, so the entries do not begin at the start
    // of the archive.
    op.prefijo = "#!/bin/sh\nexit 0\n";
    const std::string zip = fabricar_zip({a, b, c}, op);
    auto z = ArchivoZip::abrir(zip);
    ASSERT_TRUE(z) << z.error();
    ASSERT_EQ(z->size(), 3u);
    EXPECT_EQ(z->entradas()[0].tam, a.contenido.size());
    for (std::size_t i = 0; i < 3; ++i) {
        auto r = z->leer(i);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, (std::vector<std::string>{a.contenido, b.contenido, c.contenido})[i]);
    }
}

TEST(Zip, NombresUtf8YCp437) {
    EntradaFab utf8{"factura-\xC3\xB1.xml", "x", 0};
    // Bit 11 of the flags declares the name to be UTF-8. The next entry leaves it unset, so its
    // bytes are read as code page 437 and turned into UTF-8: A4 becomes ñ and 81 becomes ü.
    utf8.banderas = 0x0800;
    EntradaFab cp437{"factura-\xA4\x81.xml", "y", 0};  // ñ ü in code page 437
    EntradaFab carpeta{"carpeta/", "", 0};
    auto z = ArchivoZip::abrir(fabricar_zip({utf8, cp437, carpeta}));
    ASSERT_TRUE(z) << z.error();
    EXPECT_EQ(z->entradas()[0].nombre, "factura-ñ.xml");
    EXPECT_EQ(z->entradas()[1].nombre, "factura-ñü.xml");
    // By ZIP convention a name that ends in a slash is a folder. It still counts as an entry and
    // keeps its index, so code that walks the entries has to ask for it.
    EXPECT_TRUE(z->entradas()[2].es_carpeta());
    EXPECT_FALSE(z->entradas()[0].es_carpeta());
}

TEST(Zip, EntradasQueNoSePuedenLeer) {
    const std::string contenido = texto_variado(20000, 9);
    struct Caso {
        const char* que;
        EntradaFab entrada;
        std::string error;
        bool al_abrir;  // the fault shows when the entry is opened, not only when read
    };
    // Starts from a sound deflate entry of 20,000 bytes and lets f change it, so each case differs
    // from a readable entry just in what its lambda sets. Setting comprimido replaces the stored
    // data, while crc and tam replace what the headers declare about them.
    auto con = [&](auto&& f) {
        EntradaFab e{"e.xml", contenido, 8};
        f(e);
        return e;
    };
    const std::vector<Caso> casos = {
        {"cifrada", con([](auto& e) { e.banderas = 0x0001; }), "ZIP: la entrada \"e.xml\" está cifrada y no se puede leer", true},
        {"cifrado AES", con([](auto& e) { e.metodo = 99; e.comprimido = "xxxxxxxx"; }),
         "ZIP: la entrada \"e.xml\" está cifrada y no se puede leer", true},
        {"deflate64", con([](auto& e) { e.metodo = 9; e.comprimido = "xxxx"; }),
         "ZIP: la entrada \"e.xml\" usa el método de compresión 9, que no se admite", true},
        {"CRC", con([](auto& e) { e.crc = 0x12345678; }), "ZIP: la entrada \"e.xml\" está dañada: el CRC no coincide", false},
        {"declara de más", con([&](auto& e) { e.tam = contenido.size() + 1; }),
         "ZIP: la entrada \"e.xml\" descomprime menos bytes de los que declara", false},
        {"declara de menos", con([&](auto& e) { e.tam = contenido.size() - 1; }),
         "ZIP: la entrada \"e.xml\" descomprime más bytes de los que declara", false},
        {"sin compresión con tamaños distintos", con([&](auto& e) { e.metodo = 0; e.tam = 5; }),
         "ZIP: la entrada \"e.xml\" está dañada: tamaños comprimido y original distintos en una entrada sin compresión", false},
        {"deflate cortado", con([&](auto& e) { e.comprimido = prueba::comprimir(8, contenido).substr(0, 100); }),
         "ZIP: la entrada \"e.xml\" está dañada: los datos comprimidos terminan antes de tiempo", false},
        {"bzip2 basura", con([&](auto& e) { e.metodo = 12; e.comprimido = "XYZ9 no es bzip2"; }),
         "ZIP: la entrada \"e.xml\" está dañada: no es un flujo bzip2", false},
        {"xz cortado", con([&](auto& e) { e.metodo = 95; e.comprimido = prueba::comprimir(95, contenido).substr(0, 60); }),
         "ZIP: la entrada \"e.xml\" está dañada: los datos comprimidos terminan antes de tiempo", false},
        {"zstd cortado", con([&](auto& e) { e.metodo = 93; e.comprimido = prueba::comprimir(93, contenido).substr(0, 60); }),
         "ZIP: la entrada \"e.xml\" está dañada: los datos comprimidos terminan antes de tiempo", false},
        {"lzma sin cabecera", con([&](auto& e) { e.metodo = 14; e.comprimido = "ab"; }),
         "ZIP: la entrada \"e.xml\" está dañada: cabecera LZMA incompleta", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        const std::string zip = fabricar_zip({c.entrada, {"bien.xml", "ok", 8}});
        auto z = ArchivoZip::abrir(zip);
        ASSERT_TRUE(z) << z.error();
        auto abierta = z->abrir_entrada(0);
        // Encryption and an unknown method can be told from the headers, so opening the entry
        // already fails. Damage in the data, a wrong CRC or a wrong size shows up when the content
        // is read. The call to leer must fail with the same text in either case.
        EXPECT_EQ(!abierta, c.al_abrir);
        auto r = z->leer(0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        // The entry after it is untouched by the fault.
        auto b = z->leer(1);
        ASSERT_TRUE(b) << b.error();
        EXPECT_EQ(*b, "ok");
    }
}

TEST(Zip, ElLimitePorEntradaCortaUnaBomba) {
    const std::string ceros(8u << 20, '\0');  // 8 MiB of zeros deflate to a few KiB
    const std::string zip = fabricar_zip({{"bomba.xml", ceros, 8}});
    ASSERT_LT(zip.size(), 20000u);
    auto z = ArchivoZip::abrir(zip);
    ASSERT_TRUE(z) << z.error();
    // The limit is 1,048,576 bytes and the entry truthfully declares 8,388,608, so it is refused
    // for its size and not as damaged.
    auto r = z->leer(0, 1u << 20);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ZIP: la entrada \"bomba.xml\" excede el límite de 1048576 bytes");
    // The same entry reads without that limit, which proves that the archive itself is sound.
    EXPECT_TRUE(z->leer(0));
}

TEST(Zip, ArchivosQueMienten) {
    const std::string bueno = fabricar_zip({{"a.xml", "contenido a", 8}, {"b.xml", "contenido b", 0}});
    struct Caso {
        const char* que;
        std::string zip;
        std::string error;
    };
    std::string cuenta_falsa = bueno;
    // Both entry counts of the 22-byte end record, at offsets 8 and 10, get the same value, so
    // they agree with each other. The reader has to find out by itself that the directory ends
    // after two records and not after 80.
    cuenta_falsa[bueno.size() - 12] = '\x50';  // entries on this disk → 80, directory holds two
    cuenta_falsa[bueno.size() - 14] = '\x50';
    std::string dir_fuera = bueno;
    // This is the third byte of the four-byte offset. 0x7F there adds 0x7F0000, 8,323,072, far
    // past the end of an archive this small.
    dir_fuera[bueno.size() - 4] = '\x7F';  // directory offset high byte
    std::string local_movida = bueno;
    // Breaks the signature of the first local header and leaves the directory as it was, so the
    // fault lies outside what opening the archive looks at.
    local_movida[0] = 'X';
    // The plain text is longer than the 22 bytes of an end record, so its length alone is no
    // reason to refuse it: the signature has to be looked for and not found.
    const std::vector<Caso> casos = {
        {"vacío", "", "ZIP inválido: no se encontró el fin del directorio central"},
        {"texto", "esto no es un zip, es texto plano con más de veintidós bytes",
         "ZIP inválido: no se encontró el fin del directorio central"},
        {"cuenta de entradas falsa", cuenta_falsa, "ZIP inválido: el directorio central está truncado"},
        {"directorio fuera", dir_fuera, "ZIP inválido: el directorio central está fuera del archivo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        auto z = ArchivoZip::abrir(c.zip);
        ASSERT_FALSE(z);
        EXPECT_EQ(z.error(), c.error);
    }
    // Opening succeeds because the local header is checked when its entry is read. Code that opens
    // an archive must therefore still expect leer to fail.
    auto z = ArchivoZip::abrir(local_movida);
    ASSERT_TRUE(z);
    auto r = z->leer(0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ZIP inválido: la cabecera local de \"a.xml\" no está donde se indica");
}

// Entries that share bytes with each other, with the directory or with its end records make the
// archive damaged: refused when it is opened, so unpacking it writes no file at all.
TEST(Zip, EntradasQueSeEncimanDanElArchivo) {
    const std::string grande = texto_variado(20000, 11);
    // Deflating the same text with the same function gives the same length, so the piece below can
    // be cut exactly where b.xml's data end: 30 bytes of local header, 5 of name, then these.
    const std::size_t comprimido = prueba::comprimir(8, grande).size();
    // b.xml's local header and data, stored whole as the content of a.xml: the directory lists
    // both, b.xml at where a.xml's data begin.
    const std::string interior = fabricar_zip({{"b.xml", grande, 8}}).substr(0, 30 + 5 + comprimido);
    // The entries lie back to back and the directory follows the last one, so adding 1 to a size
    // is enough to make two parts share a byte. That makes these archives the base for the cases
    // of minimal overlap below.
    const std::string bueno = fabricar_zip({{"a.xml", grande, 8}, {"b.xml", "ok", 0}});
    const std::string bueno64 = fabricar_zip({{"a.xml", grande, 8}, {"b.xml", "ok", 0}}, {.fin64 = true});
    const std::string guardado = fabricar_zip({{"a.xml", grande, 0}, {"b.xml", "ok", 0}});
    struct Caso {
        const char* que;
        std::string zip;
        // Holds just the two parts that collide; the loop puts the fixed text around them.
        std::string error;
    };
    // Two entries that both start at offset 0 are named in directory order, so reversing the
    // directory swaps them. Offset 30 + 5 is where a.xml's data begin. Byte 20 of a central record
    // is the compressed size, and 10 bytes before the end stands the directory's size. The last 98
    // bytes of the ZIP64 archive are its end record (56), the locator (20) and the ordinary end
    // record (22); the directory's size is at byte 40 of the first.
    const std::vector<Caso> casos = {
        {"dos nombres para los mismos datos",
         fabricar_zip({{"a.xml", grande, 8}, {.nombre = "b.xml", .contenido = grande, .desplazamiento = 0}}),
         "\"a.xml\" y \"b.xml\""},
        {"los mismos datos listados al revés",
         fabricar_zip({{"a.xml", grande, 8}, {.nombre = "b.xml", .contenido = grande, .desplazamiento = 0}},
                      {.central_al_reves = true}),
         "\"b.xml\" y \"a.xml\""},
        {"una entrada dentro de los datos de otra",
         fabricar_zip({{"a.xml", interior, 0}, {.nombre = "b.xml", .contenido = grande, .desplazamiento = 30 + 5}}),
         "\"a.xml\" y \"b.xml\""},
        {"la cabecera local de una entrada sobre los datos de la anterior",
         sumar_campo(guardado, registro_central(guardado, 0) + 20, 4, 1),
         "\"a.xml\" y \"b.xml\""},
        {"datos que entran al directorio central", sumar_campo(bueno, registro_central(bueno, 1) + 20, 4, 1),
         "\"b.xml\" y el directorio central"},
        {"directorio central sobre su fin", sumar_campo(bueno, bueno.size() - 10, 4, 1),
         "el directorio central y el fin del directorio central"},
        {"directorio central sobre el registro ZIP64", sumar_campo(bueno64, bueno64.size() - 98 + 40, 8, 1),
         "el directorio central y el registro final ZIP64"},
    };
    // mkdtemp writes the unique name over the six X, so the template has to be a writable array
    // and not a pointer to a literal.
    char plantilla[] = "/tmp/corvan-encimadas-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(plantilla);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        const std::string error = "ZIP inválido: el archivo está dañado: " + c.error + " ocupan los mismos bytes";
        auto z = ArchivoZip::abrir(c.zip);
        ASSERT_FALSE(z);
        EXPECT_EQ(z.error(), error);
        // Each case unpacks into a folder of its own, so a file written by one cannot be taken for
        // the result of another.
        const std::filesystem::path destino = dir / c.que;
        auto r = corvan::sat::desempacar_paquete(c.zip, destino);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), error);
        EXPECT_EQ(archivos_en(destino), std::set<std::string>{});
    }
    // The archives the faults were made from open and read.
    for (const std::string* zip : {&bueno, &bueno64, &guardado}) {
        auto z = ArchivoZip::abrir(*zip);
        ASSERT_TRUE(z) << z.error();
        // A failed read becomes an empty string, which differs from both expected contents, so
        // value_or cannot hide an error.
        EXPECT_EQ(z->leer(0).value_or(""), grande);
        EXPECT_EQ(z->leer(1).value_or(""), "ok");
    }
    std::filesystem::remove_all(dir);
}

// Entries that only touch each other are no overlap, in whatever order the directory lists them:
// empty entries (a bare local header), a folder, one name used twice for different data, a data
// descriptor right before the next header, ZIP64 records right after the directory.
TEST(Zip, EntradasContiguasEnCualquierOrdenSeLeen) {
    EntradaFab desc{"desc.xml", texto_variado(3000, 12), 8};
    desc.descriptor = true;
    EntradaFab a64{"a64.xml", texto_variado(2000, 13), 93};
    a64.zip64 = true;
    // Two entries share the name a.xml and hold different data, so the contents can be told apart
    // by index but not by name. The empty ones take no more than their local header, so the next
    // entry begins right where that header ends.
    const std::vector<EntradaFab> entradas = {
        {"vacio.xml", "", 0}, {"carpeta/", "", 0}, {"a.xml", "uno", 8}, desc, {"a.xml", "dos", 12}, a64, {"z.xml", "", 8},
    };
    for (bool al_reves : {false, true}) {
        for (bool fin64 : {false, true}) {
            SCOPED_TRACE(std::string(al_reves ? "al revés" : "en orden") + (fin64 ? ", ZIP64" : ""));
            // The comment moves the end record 3 bytes away from the end of the archive, so it has
            // to be searched for and not assumed to be the last 22 bytes.
            const std::string zip = fabricar_zip(entradas, {.fin64 = fin64, .comentario = "fin", .central_al_reves = al_reves});
            auto z = ArchivoZip::abrir(zip);
            ASSERT_TRUE(z) << z.error();
            ASSERT_EQ(z->size(), entradas.size());
            for (std::size_t i = 0; i < entradas.size(); ++i) {
                // The reader numbers entries as the directory lists them. Reversed, index i is the
                // entry written at 6 - i of these seven: index 0 is z.xml and index 6 is
                // vacio.xml.
                const EntradaFab& e = entradas[al_reves ? entradas.size() - 1 - i : i];
                EXPECT_EQ(z->entradas()[i].nombre, e.nombre);
                auto r = z->leer(i);
                ASSERT_TRUE(r) << r.error();
                EXPECT_EQ(*r, e.contenido);
            }
        }
    }
}

TEST(Zip, UnArchivoCortadoNoSeAbre) {
    EntradaFab grande{"g.xml", texto_variado(4000, 5), 12};
    const std::string zip = fabricar_zip({{"a.xml", "hola", 8}, grande, {"c.xml", "adiós", 95}}, {.fin64 = true});
    // Tries each shorter length, from nothing up to one byte less than the whole. The archive has
    // no comment, so even the shortest cut takes a byte from the end record and must be noticed
    // when opening.
    for (std::size_t n = 0; n < zip.size(); ++n) {
        auto z = ArchivoZip::abrir(std::string_view(zip).substr(0, n));
        EXPECT_FALSE(z) << "cortado en " << n;
    }
    // The uncut archive has to open, or the loop above would prove nothing.
    auto entero = ArchivoZip::abrir(zip);
    ASSERT_TRUE(entero) << entero.error();
    EXPECT_EQ(entero->size(), 3u);
}

TEST(Zip, UnByteCambiadoNuncaDaOtroContenido) {
    const std::vector<std::string> originales = {"hola", texto_variado(3000, 8), "adiós", texto_variado(2000, 4)};
    const std::string zip = fabricar_zip(
        {{"a.xml", originales[0], 8}, {"b.xml", originales[1], 12}, {"c.xml", originales[2], 95},
         {"d.xml", originales[3], 93}});
    std::size_t fallidas = 0;
    for (std::size_t pos = 0; pos < zip.size(); ++pos) {
        std::string dañado = zip;
        // XOR with a value other than zero changes the byte whatever it was, so no round of the
        // loop tests the archive as it was.
        dañado[pos] = static_cast<char>(dañado[pos] ^ 0x5A);
        auto z = ArchivoZip::abrir(dañado);
        if (!z) {
            ++fallidas;
            continue;
        }
        // A changed byte may alter how many entries the directory seems to list, so the index is
        // held within both lists.
        for (std::size_t i = 0; i < z->size() && i < originales.size(); ++i) {
            auto r = z->leer(i);
            // The CRC and the declared size guard the content: a read that succeeds is the truth.
            if (r) {
                EXPECT_EQ(*r, originales[i]) << "byte " << pos;
            } else {
                ++fallidas;
            }
        }
    }
    // Without this the test would also pass if the reader noticed little. A refused archive counts
    // once and each failed read counts too, so one position can add up to four. Some changes, such
    // as those in a name, may do no harm to the content, so not every position has to fail.
    EXPECT_GT(fallidas, zip.size() / 2);
}

TEST(Zip, PaqueteRealDelSat) {
    const auto ruta = std::filesystem::path(CORVAN_FIXTURES) / "packages" / "cfdi.zip";
    if (!std::filesystem::exists(ruta)) GTEST_SKIP() << "sin fixtures";
    const std::string datos = leer_archivo(ruta);
    auto z = ArchivoZip::abrir(datos);
    ASSERT_TRUE(z) << z.error();
    std::vector<std::string> nombres;
    for (const auto& e : z->entradas()) nombres.push_back(e.nombre);
    // Names come in directory order with nothing left out: the reader returns folders, __MACOSX
    // entries and empty files as well. Choosing what gets written is up to the unpacking.
    EXPECT_EQ(nombres, (std::vector<std::string>{
                           "00000000-0000-0000-0000-000000000000.xml", "__MACOSX/",
                           "__MACOSX/.aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.xml",
                           "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.xml", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.xml.xml",
                           "empty-file", "other.txt"}));
    std::vector<std::size_t> tams;
    for (std::size_t i = 0; i < z->size(); ++i) {
        auto r = z->leer(i);
        ASSERT_TRUE(r) << r.error();
        tams.push_back(r->size());
    }
    // The sizes follow the same order as the names above, so a new fixture has to change both
    // lists together. The zeros are the folder, the hidden file inside it and empty-file.
    EXPECT_EQ(tams, (std::vector<std::size_t>{60, 0, 0, 2599, 2599, 0, 14}));
    // Index 3 is the first of the two names beginning with aaaaaaaa. The loop has already asserted
    // that it reads, so the result is dereferenced without another check.
    auto cfdi = z->leer(3);
    EXPECT_NE(cfdi->find("cfdi:Comprobante"), std::string::npos);
}

// The fuzz seeds were written by other tools (Python's zipfile, the zstd and xz encoders): our
// reader must read every entry of them.
TEST(Zip, ArchivosDeOtrosEscritores) {
    const auto dir = std::filesystem::path(CORVAN_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "fuzz_zip";
    std::set<std::uint16_t> metodos;
    std::size_t archivos = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(f.path().filename().string());
        const std::string datos = leer_archivo(f.path());
        auto z = ArchivoZip::abrir(datos);
        ASSERT_TRUE(z) << z.error();
        for (std::size_t i = 0; i < z->size(); ++i) {
            auto r = z->leer(i);
            ASSERT_TRUE(r) << r.error();
            std::string linea = "<?xml version=\"1.0\"?><cfdi:Comprobante Total=\"100.00\"/>\n";
            // The seeds share one convention: entries with these two names hold the line three
            // times and any other entry is empty. A new seed has to keep to it.
            if (z->entradas()[i].nombre == "a.xml" || z->entradas()[i].nombre == "grande.xml") {
                EXPECT_EQ(*r, linea + linea + linea);
            } else {
                EXPECT_EQ(*r, "");
            }
            metodos.insert(z->entradas()[i].metodo);
        }
        ++archivos;
    }
    // Fixes the number of seeds, so that one added or lost is noticed; the set of methods below
    // shows that together they still cover the six methods the reader is tested with.
    EXPECT_EQ(archivos, 7u);
    EXPECT_EQ(metodos, (std::set<std::uint16_t>{0, 8, 12, 14, 93, 95}));
}

// Found by the fuzzer: an LZMA entry whose central directory declares about 2 GiB and whose header
// asks for a dictionary as large. Read in a child limited to 1 GiB of address space, it must fail
// as damaged data, not for want of memory (which is what reserving the declared size gives).
TEST(Zip, LzmaConTamanoDeclaradoEnormeNoReservaGigas) {
    const auto ruta = std::filesystem::path(CORVAN_SOURCE_DIR) / "tests" / "satred" / "datos" /
                      "lzma-tamano-declarado-enorme.zip";
    const std::string datos = leer_archivo(ruta);
    // The address space limit would stay with the process for the rest of the run, so it is set in
    // a child. The child has its own copy of the data already read.
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        rlimit limite{1ul << 30, 1ul << 30};
        setrlimit(RLIMIT_AS, &limite);
        auto z = ArchivoZip::abrir(datos);
        // Refusing the archive on opening is a good result too, since no memory was reserved for
        // it.
        if (!z) _exit(0);
        bool sin_memoria = false;
        for (std::size_t i = 0; i < z->size(); ++i) {
            auto r = z->leer(i);
            // Any other error is accepted, because the entry is damaged and is expected to fail;
            // just a failure for lack of memory makes the child return 1.
            if (!r && r.error().find("sin memoria") != std::string::npos) sin_memoria = true;
        }
        // _exit leaves without running destructors or exit handlers and, above all, keeps the
        // child from going on with the rest of the tests as a second copy of the runner.
        _exit(sin_memoria ? 1 : 0);
    }
    int estado = 0;
    ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
    // A child ended by a signal has no exit status to read, so a crash must be caught here before
    // the value is looked at.
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}

// The sum of what one package writes is bounded: entries that would pass it stop the unpacking
// with a clear text, and the files written before them stay.
TEST(Desempaque, LimiteDelTotalEscrito) {
    char plantilla[] = "/tmp/corvan-desempaque-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(plantilla);
    const std::string mil(1000, 'x');
    std::vector<EntradaFab> entradas;
    for (const char* n : {"a.xml", "leeme.txt", "b.xml", "c.xml", "d.xml"})
        entradas.push_back(EntradaFab{.nombre = n, .contenido = mil});
    const std::string zip = fabricar_zip(entradas);
    // a.xml and b.xml fit in 2,500 bytes (the text file is not written and not counted).
    auto r = corvan::sat::desempacar_paquete(zip, dir / "destino", 2500);
    ASSERT_FALSE(r);
    // a.xml and b.xml add up to 2,000 bytes; c.xml would make 3,000, so the unpacking stops there
    // and d.xml is not reached.
    EXPECT_EQ(r.error(), "El paquete descomprimido pasa de 2500 bytes; se dejó de desempacar en c.xml");
    std::set<std::string> escritos;
    for (const auto& e : std::filesystem::directory_iterator(dir / "destino")) escritos.insert(e.path().filename());
    EXPECT_EQ(escritos, (std::set<std::string>{"a.xml", "b.xml"}));
    // Exactly at the limit, every entry is written.
    auto todo = corvan::sat::desempacar_paquete(zip, dir / "todo", 4000);
    // Four XML files of 1,000 bytes give exactly 4,000, so reaching the limit is allowed and
    // passing it is not. The count of 5 includes leeme.txt, which is neither written nor listed
    // among the omitted.
    ASSERT_TRUE(todo) << todo.error();
    EXPECT_EQ(todo->entradas, 5u);
    EXPECT_EQ(todo->omitidos, std::vector<std::string>{});
    // A size that lies about itself cannot slip under the limit: the check reads the declared
    // size, and the reader refuses content of any other size.
    auto mentira = fabricar_zip({EntradaFab{.nombre = "m.xml", .contenido = mil, .tam = 10}});
    auto m = corvan::sat::desempacar_paquete(mentira, dir / "mentira", 500);
    // The 10 bytes declared fit under the 500, so the limit lets the entry in; the refusal comes
    // from the reader, when the content turns out to be 1,000 bytes long.
    EXPECT_FALSE(m);
    EXPECT_FALSE(std::filesystem::exists(dir / "mentira" / "m.xml"));
    std::filesystem::remove_all(dir);
}

// Entries no CFDI can be are refused before any of them is decompressed: one declared past the
// CFDI reader's own limit, or one expanding past 1,000 times its compressed size. The files
// written before stay; the entry itself leaves nothing behind.
TEST(Desempaque, EntradasQueNingunCfdiPuedeSer) {
    char plantilla[] = "/tmp/corvan-desempaque-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(plantilla);
    const std::string cfdi = "<cfdi:Comprobante Total=\"1.00\"/>";
    const std::string ceros(1u << 20, '\0');  // deflates about 1,030 to one, bzip2 far more
    // The size limit is 268,435,456 bytes, and (256u << 20) + 1 passes it by one; 5ull << 28 is
    // 1,342,177,280. The content of both is the short CFDI, so the refusal rests on what is
    // declared and not on what would come out.
    struct Caso {
        const char* que;
        EntradaFab entrada;
        std::string error;
    } casos[] = {
        {"ceros en deflate", {.nombre = "bomba.xml", .contenido = ceros, .metodo = 8},
         "ZIP: la entrada \"bomba.xml\" se expande más de 1000 veces su tamaño comprimido"},
        {"ceros en bzip2", {.nombre = "bomba.xml", .contenido = ceros, .metodo = 12},
         "ZIP: la entrada \"bomba.xml\" se expande más de 1000 veces su tamaño comprimido"},
        {"declara más que un CFDI", {.nombre = "enorme.xml", .contenido = cfdi, .tam = (256u << 20) + 1},
         "ZIP: la entrada \"enorme.xml\" excede el límite de 268435456 bytes de un CFDI"},
        {"declara 1,25 GiB", {.nombre = "enorme.xml", .contenido = cfdi, .zip64 = true, .tam = 5ull << 28},
         "ZIP: la entrada \"enorme.xml\" excede el límite de 268435456 bytes de un CFDI"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        const std::filesystem::path destino = dir / c.que;
        auto r = corvan::sat::desempacar_paquete(
            fabricar_zip({EntradaFab{.nombre = "antes.xml", .contenido = cfdi}, c.entrada,
                          EntradaFab{.nombre = "despues.xml", .contenido = cfdi}}),
            destino);
        ASSERT_FALSE(r);
        // Compares just the beginning, so the message may go on after the text given in the table.
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
        std::set<std::string> escritos;
        for (const auto& e : std::filesystem::directory_iterator(destino)) escritos.insert(e.path().filename());
        // despues.xml is sound but missing: a refused entry ends the unpacking and is not skipped
        // like one with an unsuitable name.
        EXPECT_EQ(escritos, (std::set<std::string>{"antes.xml"}));
    }
    // Ordinary XML, even very repetitive, stays far below the ratio.
    std::string repetido;
    for (int i = 0; repetido.size() < (1u << 20); ++i)
        repetido += "<cfdi:Concepto Importe=\"" + std::to_string(i) + ".00\" Descripcion=\"SERVICIO\"/>\n";
    for (std::uint16_t metodo : {8, 12, 93, 95}) {
        // The four rounds share one folder, so from the second on repetido.xml already exists and
        // the unpacking must succeed all the same.
        auto r = corvan::sat::desempacar_paquete(fabricar_zip({{"repetido.xml", repetido, metodo}}), dir / "repetido");
        ASSERT_TRUE(r) << metodo << ": " << r.error();
        EXPECT_EQ(std::filesystem::file_size(dir / "repetido" / "repetido.xml"), repetido.size()) << metodo;
    }
    std::filesystem::remove_all(dir);
}

// A name the file system cannot hold skips that entry with its reason; the rest is written.
TEST(Desempaque, NombreDemasiadoLargoSeOmite) {
    char plantilla[] = "/tmp/corvan-desempaque-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(plantilla);
    // 304 bytes, against the 255 of the other name, so the two stand on either side of the limit
    // and the shorter one exactly on it.
    const std::string largo = std::string(300, 'a') + ".xml";
    const std::string justo = std::string(251, 'b') + ".xml";  // 255 bytes: the usual maximum
    auto r = corvan::sat::desempacar_paquete(
        fabricar_zip({{"a.xml", "<a/>"}, {largo, "<largo/>"}, {justo, "<justo/>"}, {"z.xml", "<z/>"}}), dir / "d");
    ASSERT_TRUE(r) << r.error();
    // The count covers the entries of the archive, not the files written: four here, though three
    // reach the disk.
    EXPECT_EQ(r->entradas, 4u);
    EXPECT_EQ(r->omitidos, (std::vector<std::string>{
                               "\"" + largo + "\": el nombre pasa de 255 bytes, más de lo que admite el sistema de archivos"}));
    std::set<std::string> escritos;
    for (const auto& e : std::filesystem::directory_iterator(dir / "d")) escritos.insert(e.path().filename());
    // z.xml comes after the entry with the long name, so finding it shows that the unpacking went
    // on.
    EXPECT_EQ(escritos, (std::set<std::string>{"a.xml", justo, "z.xml"}));
    std::filesystem::remove_all(dir);
}

// Entries skipped by their name are never opened: no method, encryption flag or damage of theirs
// stops the package. An XML entry that would be written and cannot be read still does, and the
// files before it stay.
TEST(Desempaque, LoOmitidoPorSuNombreNuncaSeLee) {
    char plantilla[] = "/tmp/corvan-desempaque-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(plantilla);
    const std::string cfdi = "<cfdi:Comprobante Total=\"1.00\"/>";
    const EntradaFab pre{.nombre = "pre.xml", .contenido = cfdi};
    // The extra space makes its content differ from pre.xml's, so the comparison below would
    // notice one file written with the data of the other.
    const EntradaFab post{.nombre = "post.xml", .contenido = cfdi + " "};
    struct Caso {
        const char* que;
        EntradaFab entrada;
        bool delante;  // before pre.xml rather than between the two
    };
    // The names have another extension, a folder, a colon or capital letters, and each is enough
    // to leave its entry out. The faults lie in the method, the flags, the CRC, the data or the
    // offset; 1u << 30 points about 1 GiB past these small archives. Reading the name must
    // therefore come before any look at the rest of the entry.
    const std::vector<Caso> omitidas = {
        {"método 77", {.nombre = "readme.txt", .contenido = "léeme", .metodo = 77, .comprimido = "\x01\x02\x03\x04"}},
        {"cifrada", {.nombre = "__MACOSX/._pre.xml", .contenido = "recurso", .banderas = 0x0001}, true},
        {"cifrado AES", {.nombre = "leeme.TXT", .contenido = "x", .metodo = 99, .comprimido = "xxxxxxxx"}},
        {"cifrado fuerte", {.nombre = "PRE.XML", .contenido = "x", .banderas = 0x0041}},
        {"CRC que no coincide", {.nombre = "sub/otro.xml", .contenido = cfdi, .crc = 0x12345678}},
        {"deflate basura", {.nombre = "c:otro.xml", .contenido = cfdi, .comprimido = "no es deflate"}},
        {"carpeta cifrada", {.nombre = "carpeta/", .contenido = "", .metodo = 77, .banderas = 0x0001}, true},
        {"cabecera local fuera del archivo",
         {.nombre = "notas.txt", .contenido = "x", .metodo = 0, .desplazamiento = 1u << 30}},
    };
    for (const auto& c : omitidas) {
        SCOPED_TRACE(c.que);
        const std::filesystem::path destino = dir / c.que;
        auto r = corvan::sat::desempacar_paquete(
            fabricar_zip(c.delante ? std::vector{c.entrada, pre, post} : std::vector{pre, c.entrada, post}), destino);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->entradas, 3u);
        // Entries left out for what their name is are not reported, unlike one whose name is too
        // long for the file system, which is listed with its reason.
        EXPECT_EQ(r->omitidos, std::vector<std::string>{});
        EXPECT_EQ(archivos_en(destino), (std::set<std::string>{"post.xml", "pre.xml"}));
        EXPECT_EQ(leer_archivo(destino / "post.xml"), post.contenido);
    }
    // Gives e.xml, a name that does get written, faults of the kinds that were harmless above.
    // What decides whether they stop the package is the name, not the fault.
    const struct {
        const char* que;
        EntradaFab entrada;
        std::string error;
    } ilegibles[] = {
        {"método 77", {.nombre = "e.xml", .contenido = cfdi, .metodo = 77, .comprimido = "\x01\x02\x03\x04"},
         "ZIP: la entrada \"e.xml\" usa el método de compresión 77, que no se admite"},
        {"cifrada", {.nombre = "e.xml", .contenido = cfdi, .banderas = 0x0001},
         "ZIP: la entrada \"e.xml\" está cifrada y no se puede leer"},
        {"CRC que no coincide", {.nombre = "e.xml", .contenido = cfdi, .crc = 0x12345678},
         "ZIP: la entrada \"e.xml\" está dañada: el CRC no coincide"},
        {"cabecera local fuera del archivo", {.nombre = "e.xml", .contenido = cfdi, .desplazamiento = 1u << 30},
         "ZIP inválido: la cabecera local de \"e.xml\" no está donde se indica"},
    };
    for (const auto& c : ilegibles) {
        SCOPED_TRACE(std::string("ilegible: ") + c.que);
        const std::filesystem::path destino = dir / (std::string("ilegible ") + c.que);
        auto r = corvan::sat::desempacar_paquete(fabricar_zip({pre, c.entrada, post}), destino);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        // The entries are handled in order: pre.xml was written before the fault, e.xml leaves no
        // partial file, and post.xml is not reached.
        EXPECT_EQ(archivos_en(destino), std::set<std::string>{"pre.xml"});
    }
    // Sharing bytes is a fault of the archive, whatever the names: a skipped entry over a written
    // one's data still refuses the package, though its own data are never read.
    const std::string grande = texto_variado(20000, 21);
    // Offset 0 lays the skipped entry over a.xml. Its method 77 plays no part, since overlaps are
    // judged from where the entries lie.
    const std::string encimado = fabricar_zip(
        {{"a.xml", grande, 8}, {.nombre = "__MACOSX/._a.xml", .contenido = grande, .metodo = 77, .desplazamiento = 0}});
    auto r = corvan::sat::desempacar_paquete(encimado, dir / "encimado");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ZIP inválido: el archivo está dañado: \"a.xml\" y \"__MACOSX/._a.xml\" ocupan los mismos bytes");
    // Not even a.xml is there, though it comes first and could be read: the overlap is found when
    // the archive is opened, before any file is written.
    EXPECT_EQ(archivos_en(dir / "encimado"), std::set<std::string>{});
    std::filesystem::remove_all(dir);
}
