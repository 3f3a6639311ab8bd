// Turning an answer of the open-data site into list text, and the addresses of the lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "commands/listas.h"
#include "listas/descarga_lista.h"

using namespace corvan;
using namespace corvan::listas;

namespace {

// The fixed part of the error for a web page; each test appends the piece of the page it expects
// to see quoted.
const std::string PAGINA =
    "El SAT devolvió una página web en lugar del archivo CSV. La URL puede haber cambiado o el servidor no "
    "está disponible. Usa 'CSV local' para importar el archivo manualmente.\nPrimeras letras recibidas: ";

// A ZIP archive of stored entries, enough to put names and contents in a chosen order.
std::string zip_guardado(const std::vector<std::pair<std::string, std::string>>& entradas) {
    // Local headers with their data go to `out` while the directory grows in `central`; the
    // directory is appended once all entries are written.
    std::string out, central;
    auto u16 = [](std::string& s, std::uint16_t v) { s.push_back(char(v & 0xFF)); s.push_back(char(v >> 8)); };
    // Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04, the "PK" mark that
    // con_metodo searches for.
    auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
    for (const auto& [nombre, datos] : entradas) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(datos.data()), static_cast<uInt>(datos.size())));
        // Taken before the header is appended: the directory entry must point at the start of its
        // local header.
        const auto desp = static_cast<std::uint32_t>(out.size());
        u32(out, 0x04034b50); u16(out, 20); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0x21);
        // The size goes in twice, compressed and uncompressed, which are equal for a stored entry.
        u32(out, crc); u32(out, datos.size()); u32(out, datos.size()); u16(out, nombre.size()); u16(out, 0);
        out += nombre + datos;
        u32(central, 0x02014b50); u16(central, 20); u16(central, 20); u16(central, 0); u16(central, 0);
        u16(central, 0); u16(central, 0x21); u32(central, crc); u32(central, datos.size());
        u32(central, datos.size()); u16(central, nombre.size()); u16(central, 0); u16(central, 0);
        u16(central, 0); u16(central, 0); u32(central, 0); u32(central, desp);
        central += nombre;
    }
    const auto inicio = static_cast<std::uint32_t>(out.size());
    out += central;
    // The end record carries the entry count twice, then the directory's size and offset. With no
    // entries it is the whole archive, 22 bytes long.
    u32(out, 0x06054b50); u16(out, 0); u16(out, 0); u16(out, entradas.size()); u16(out, entradas.size());
    u32(out, central.size()); u32(out, inicio); u16(out, 0);
    return out;
}

TEST(Respuesta, PaginaWeb) {
    const std::string html = "<!DOCTYPE html><html><head><title>Mantenimiento</title></head><body>Vuelva pronto</body></html>";
    // The byte order mark, line ends and blanks before the first "<" neither hide the page nor
    // appear in the quote, which starts at "<!DOCTYPE" and runs for 80 bytes.
    auto r = texto_de_respuesta("\xEF\xBB\xBF\n\r\n \t" + html);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), PAGINA + html.substr(0, 80));

    // The 80th byte falls inside "ó": the quote stops before it.
    const std::string antes(79, 'x');
    // "<" and 78 x make 79 bytes, so "ó" would take bytes 80 and 81 and is left out whole. The
    // literal is split after \xB3 because the "d" that follows would be read as another hex digit.
    r = texto_de_respuesta("<" + antes.substr(1) + "\xC3\xB3" "despu\xC3\xA9s");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), PAGINA + "<" + antes.substr(1));

    // The window of 200 bytes ends inside a character: still a page.
    r = texto_de_respuesta("<p>" + std::string(196, 'a') + "\xE2\x82\xAC tail");
    ASSERT_FALSE(r);
    // "<p>" and 196 letters are 199 bytes, so the window holds just the first of the three bytes
    // of "€". The quote is 3 + 77 = 80 bytes.
    EXPECT_EQ(r.error(), PAGINA + "<p>" + std::string(77, 'a'));

    // A page in windows-1252 is a page too, quoted as UTF-8.
    r = texto_de_respuesta("  <html>Informaci\xF3n</html>");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), PAGINA + "<html>Informaci\xC3\xB3n</html>");
}

// The archive with the method and flags of entry `indice` changed in both its headers.
std::string con_metodo(std::string zip, std::size_t indice, std::uint16_t metodo, std::uint16_t banderas) {
    // Overwrites two bytes in place, low byte first, so no offset in the archive moves.
    auto poner16 = [&](std::size_t pos, std::uint16_t v) {
        zip[pos] = static_cast<char>(v & 0xFF);
        zip[pos + 1] = static_cast<char>(v >> 8);
    };
    // Starting from npos, `local + 1` wraps to 0 and the first search covers the archive from its
    // beginning. The search goes by signature, so entry contents must not contain one.
    std::size_t local = std::string::npos, central = std::string::npos;
    for (std::size_t k = 0; k <= indice; ++k) {
        local = zip.find("PK\x03\x04", local + 1);
        central = zip.find("PK\x01\x02", central + 1);
    }
    // Flags and method sit at offsets 6 and 8 of the local header, and at 8 and 10 of the
    // directory entry, which has one more version field before them.
    poner16(local + 6, banderas);
    poner16(local + 8, metodo);
    poner16(central + 8, banderas);
    poner16(central + 10, metodo);
    return zip;
}

TEST(Respuesta, TextoDeLaLista) {
    // A "<" counts as a page only when it is the first thing after the blanks, and the blanks of a
    // plain text are kept. An empty body is a valid text here; the import is what refuses it for
    // lacking a header.
    const std::pair<std::string, std::string> casos[] = {
        {"RFC,Situaci\xF3n\n\xD1" "A\xD1" "140114GY4,Definitivo\n",
         "RFC,Situaci\xC3\xB3n\n\xC3\x91" "A\xC3\x91" "140114GY4,Definitivo\n"},
        {"RFC\xE2\x80\x94UTF-8", "RFC\xE2\x80\x94UTF-8"},
        {"P", "P"},
        {"", ""},
        {"   x <no es pagina>", "   x <no es pagina>"},
    };
    for (const auto& [cuerpo, texto] : casos) {
        auto r = texto_de_respuesta(cuerpo);
        ASSERT_TRUE(r) << cuerpo << ": " << r.error();
        EXPECT_EQ(*r, texto);
    }
}

TEST(Respuesta, Zip) {
    // LISTA.CSV is passed over although it comes first, since the extension must be in lower case.
    // The .txt inside a folder is taken ahead of the .csv after it, and its windows-1252 bytes are
    // converted.
    auto r = texto_de_respuesta(zip_guardado({{"a.pdf", "%PDF"}, {"LISTA.CSV", "RFC\nMAY010101AAA\n"},
                                              {"carpeta/lista.txt", "RFC|SUPUESTO\n\xD1" "AB010101AAA|x\n"},
                                              {"otra.csv", "RFC\n"}}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "RFC|SUPUESTO\n\xC3\x91" "AB010101AAA|x\n");
    r = texto_de_respuesta(zip_guardado({{"lista.csv", "RFC\nAAA010101AAA\n"}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "RFC\nAAA010101AAA\n");
    // Neither name qualifies: "b.CSV" is in upper case and "c.csv/" ends in a slash, as
    // directories do.
    r = texto_de_respuesta(zip_guardado({{"a.pdf", "x"}, {"b.CSV", "RFC\n"}, {"c.csv/", ""}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se encontró un CSV dentro del ZIP del SAT");
    r = texto_de_respuesta(zip_guardado({}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se encontró un CSV dentro del ZIP del SAT");
    // A damaged entry fails with the archive reader's text, not as a list without header.
    std::string danado = zip_guardado({{"lista.csv", "RFC\nAAA010101AAA\n"}});
    // The local header takes 30 bytes and the name 9, so the content starts at byte 39 and byte 40
    // is the "F" of "RFC". Changing it breaks the match with the stored CRC.
    danado[40] ^= 0x55;
    r = texto_de_respuesta(danado);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error(), "No se encontró un CSV dentro del ZIP del SAT");
    EXPECT_NE(r.error(), TEXTO_SIN_ENCABEZADO);
}

// Entries passed over by their name are never opened: a method we lack or an encryption flag of
// theirs does not stop the list. The entry taken still fails on either.
TEST(Respuesta, ZipConEntradasQueNoSeLeen) {
    // The first name holds ".csv" but ends in ".bin", so index 2 is the entry that gets read.
    const std::string zip = zip_guardado({{"__MACOSX/._lista.csv.bin", "recurso"}, {"leeme.pdf", "%PDF"},
                                          {"lista.csv", "RFC\nAAA010101AAA\n"}});
    const struct {
        std::size_t indice;
        std::uint16_t metodo, banderas;
        const char* error;  // nullptr: the list is read
    } casos[] = {
        {0, 0, 0x0001, nullptr},
        {1, 77, 0, nullptr},
        {1, 99, 0x0041, nullptr},
        {2, 77, 0, "ZIP: la entrada \"lista.csv\" usa el método de compresión 77, que no se admite"},
        {2, 0, 0x0001, "ZIP: la entrada \"lista.csv\" está cifrada y no se puede leer"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.indice << " " << c.metodo << " " << c.banderas);
        // con_metodo takes the archive by value, so each case changes a fresh copy.
        auto r = texto_de_respuesta(con_metodo(zip, c.indice, c.metodo, c.banderas));
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, "RFC\nAAA010101AAA\n");
        }
    }
}

TEST(Direcciones, LasCuatroListas) {
    EXPECT_EQ(url_lista_sat("69-B"), "https://omawww.sat.gob.mx/cifras_sat/Documents/Listado_Completo_69-B.csv");
    EXPECT_EQ(url_lista_sat("69-Firmes"), "https://omawww.sat.gob.mx/cifras_sat/Documents/Firmes.csv");
    EXPECT_EQ(url_lista_sat("69-Exigibles"), "https://omawww.sat.gob.mx/cifras_sat/Documents/Exigibles.csv");
    EXPECT_EQ(url_lista_sat("69-NoLocalizados"), "https://omawww.sat.gob.mx/cifras_sat/Documents/No%20localizados.csv");
    // A different case, a trailing blank, an empty name or a mere prefix gets no address.
    for (const char* otro : {"69-b", "69-B ", "", "69-firmes", "69"}) EXPECT_FALSE(url_lista_sat(otro)) << otro;
}

}  // namespace
