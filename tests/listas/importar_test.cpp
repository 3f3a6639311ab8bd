// Replacing a list in the database: the whole text or nothing, and the SAT's real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include <unistd.h>

#include "commands/listas.h"
#include "setup.h"
#include "texto/windows_1252.h"

using namespace corvan;
namespace fs = std::filesystem;

namespace {

using Fila = std::tuple<std::string, std::string, std::string, std::string>;  // rfc, tipo, situacion, fecha_pub

class Importar : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvan-listas-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        auto db = abrir_base(dir_);
        ASSERT_TRUE(db);
        db_ = std::move(*db);
    }
    void TearDown() override {
        db_.reset();
        fs::remove_all(dir_);
    }

    void sql(const std::string& s) { ASSERT_TRUE(ejecutar_lote(db_.get(), s.c_str())) << s; }

    std::vector<Fila> lista(const std::string& tipo) {
        auto st = Sentencia::preparar(db_.get(),
                                      "SELECT rfc, tipo, situacion, fecha_pub FROM lista_negra WHERE tipo = ?1 ORDER BY rfc");
        EXPECT_TRUE(st);
        EXPECT_TRUE(st->vincular(1, tipo));
        std::vector<Fila> out;
        while (*st->paso())
            out.emplace_back(*st->texto(0), *st->texto(1), *st->texto(2), *st->texto(3));
        return out;
    }

    std::int64_t contar(const std::string& where) {
        auto st = Sentencia::preparar(db_.get(), "SELECT COUNT(*) FROM lista_negra WHERE " + where);
        EXPECT_TRUE(st && *st->paso());
        return *st->entero(0);
    }

    fs::path dir_;
    Db db_;
};

TEST_F(Importar, ReemplazaSoloSuLista) {
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nAAA010101AAA,Presunto\nBBB010101BBB,Definitivo\n"),
              2u);
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-Firmes", "RFC|SUPUESTO\nAAA010101AAA|Firme\n"), 1u);
    auto r = importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nCCC010101CCC,Desvirtuado\n");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 1u);
    EXPECT_EQ(lista("69-B"), (std::vector<Fila>{{"CCC010101CCC", "69-B", "Desvirtuado", ""}}));
    EXPECT_EQ(lista("69-Firmes"), (std::vector<Fila>{{"AAA010101AAA", "69-Firmes", "Firme", ""}}));
    // Any list name is stored as given.
    EXPECT_EQ(importar_csv_lista(db_.get(), "mi lista", "RFC\nDDD010101DDD\n"), 1u);
    EXPECT_EQ(lista("mi lista").size(), 1u);
    EXPECT_EQ(contar("fecha_actualizacion IS NULL OR situacion IS NULL OR fecha_pub IS NULL"), 0);
    EXPECT_EQ(contar("fecha_actualizacion GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"),
              3);
}

TEST_F(Importar, RfcRepetidoCuentaDosVecesYGuardaUnaFila) {
    EXPECT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nAAA010101AAA,Presunto\naaa010101aaa,Definitivo\n"),
              2u);
    EXPECT_EQ(lista("69-B"), (std::vector<Fila>{{"AAA010101AAA", "69-B", "Definitivo", ""}}));
}

TEST_F(Importar, SinEncabezadoLaListaQuedaComoEstaba) {
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nAAA010101AAA,Presunto\n"), 1u);
    const auto antes = lista("69-B");
    for (const std::string texto : {"", "P", "<html><body>Servicio no disponible</body></html>",
                                    "AAA010101AAA,Presunto\nBBB010101BBB,Definitivo\n"}) {
        auto r = importar_csv_lista(db_.get(), "69-B", texto);
        ASSERT_FALSE(r) << texto;
        EXPECT_EQ(r.error(), "No se encontró el encabezado RFC en el archivo");
        EXPECT_EQ(lista("69-B"), antes) << texto;
    }
    // A header with no data lines is a list that became empty.
    EXPECT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\n"), 0u);
    EXPECT_TRUE(lista("69-B").empty());
}

TEST_F(Importar, UnFalloAMitadDejaLaListaAnteriorEntera) {
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nAAA010101AAA,Presunto\nBBB010101BBB,Definitivo\n"),
              2u);
    const auto antes = lista("69-B");
    sql("CREATE TRIGGER falla BEFORE INSERT ON lista_negra WHEN NEW.rfc = 'FAL010101FAL' "
        "BEGIN SELECT RAISE(ABORT, 'fallo de prueba'); END;");
    auto r = importar_csv_lista(db_.get(), "69-B",
                                "RFC,Situacion\nCCC010101CCC,x\nFAL010101FAL,y\nDDD010101DDD,z\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "fallo de prueba");
    EXPECT_EQ(lista("69-B"), antes);
    // The connection is left outside any transaction, ready for the next command.
    EXPECT_TRUE(sqlite3_get_autocommit(db_.get()));
    sql("DROP TRIGGER falla");
    EXPECT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC\nFAL010101FAL\n"), 1u);
}

TEST_F(Importar, ComillaSinCerrarNoReemplazaNada) {
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nAAA010101AAA,Presunto\n"), 1u);
    const auto antes = lista("69-B");
    const std::pair<std::string, std::size_t> casos[] = {
        {"No,RFC,Nombre,Situacion\n1,BBB010101BBB,\"Uno,Presunto\n2,CCC010101CCC,\"DOS, S.A.\",Definitivo\n", 2},
        {"Titulo\r\nRFC|Situacion\r\nBBB010101BBB|Presunto\r\nCCC010101CCC|\"Definitivo\r\n", 4},
    };
    for (const auto& [texto, linea] : casos) {
        auto r = importar_csv_lista(db_.get(), "69-B", texto);
        ASSERT_FALSE(r) << texto;
        EXPECT_EQ(r.error(), "La línea " + std::to_string(linea) +
                                 " de la lista abre unas comillas que no se cierran; no se importó nada y la lista "
                                 "guardada sigue igual");
        EXPECT_EQ(lista("69-B"), antes) << texto;
    }
}

// ---------------------------------------------------------------------------------------------
// The SAT's own files: windows-1252, two title lines, accented titles, quoted names with commas
// and line breaks, RFCs with Ñ and &, repeated RFCs.

std::optional<std::string> fixture(const std::string& nombre) {
    const char* env = std::getenv("CORVAN_FIXTURES");
    const fs::path ruta = fs::path(env && *env ? env : CORVAN_FIXTURES) / "lists" / nombre;
    std::ifstream f(ruta, std::ios::binary);
    if (!f) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(f), {});
}

const std::string N_ = "\xC3\x91";  // Ñ

TEST_F(Importar, ListadoCompleto69B) {
    auto bytes = fixture("sat_69b_Listado_Completo_2022-11-30_cp1252.csv");
    if (!bytes) GTEST_SKIP() << "sin fixtures";
    auto r = importar_csv_lista(db_.get(), "69-B", texto_utf8_o_windows_1252(std::move(*bytes)));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 12666u);
    EXPECT_EQ(contar("tipo = '69-B'"), 12509);
    auto una = [&](const std::string& rfc) {
        for (const auto& f : lista("69-B"))
            if (std::get<0>(f) == rfc) return f;
        return Fila{};
    };
    // The date column is the first title holding "fecha": the number and date of the SAT notice.
    EXPECT_EQ(una("AAA080808HL8"),
              Fila("AAA080808HL8", "69-B", "Sentencia Favorable", "500-05-2018-16632 de fecha 01 de junio de 2018"));
    EXPECT_EQ(una("AAA091014835"),
              Fila("AAA091014835", "69-B", "Desvirtuado", "500-05-2016-38728 de fecha 16 de diciembre de 2016"));
    EXPECT_EQ(una(N_ + "A" + N_ + "140114GY4"),
              Fila(N_ + "A" + N_ + "140114GY4", "69-B", "Definitivo", "500-05-2015-34025 de fecha 30 de octubre de 2015"));
    EXPECT_EQ(std::get<2>(una("AD&061011ET5")), "Definitivo");
    EXPECT_EQ(std::get<2>(una("D&M041108EA5")), "Definitivo");
    // Repeated RFCs keep their last line.
    EXPECT_EQ(una("AAS110331G59"),
              Fila("AAS110331G59", "69-B", "Sentencia Favorable", "500-05-2017-16140 de fecha 1 de junio de 2017"));
    EXPECT_EQ(una("XXXXXXXXXXXX"),
              Fila("XXXXXXXXXXXX", "69-B", "Definitivo", "500-05-2018-29883  de fecha 6 de noviembre de 2018"));
    EXPECT_EQ(contar("rfc LIKE '%" + N_ + "%'"), 7);
    EXPECT_EQ(contar("rfc LIKE '%&%'"), 9);
    EXPECT_EQ(contar("situacion NOT IN ('Definitivo', 'Desvirtuado', 'Presunto', 'Sentencia Favorable')"), 0);
}

TEST_F(Importar, ListadoCompletoConUnaComillaSinCerrar) {
    auto bytes = fixture("sat_69b_Listado_Completo_2022-11-30_cp1252.csv");
    if (!bytes) GTEST_SKIP() << "sin fixtures";
    std::string texto = texto_utf8_o_windows_1252(std::move(*bytes));
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", texto), 12666u);
    // A stray `,"` at the end of line 100, before its CR LF.
    std::size_t p = 0;
    for (int i = 0; i < 100; ++i) p = texto.find('\n', p) + 1;
    texto.insert(p - 2, ",\"");
    auto r = importar_csv_lista(db_.get(), "69-B", texto);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().substr(0, 15), "La línea 100 d");
    EXPECT_EQ(contar("tipo = '69-B'"), 12509);
}

// The real list with one line damaged the ways a hand-edited or re-exported file gets damaged: a
// quote put inside the name is read past and the taxpayer stored with what the line says; a line
// that could mean more than one thing, or has a quote glued to its RFC, stops the import, names
// its line and keeps the stored list.
TEST_F(Importar, ListadoCompletoConUnaLineaDanada) {
    auto bytes = fixture("sat_69b_Listado_Completo_2022-11-30_cp1252.csv");
    if (!bytes) GTEST_SKIP() << "sin fixtures";
    const std::string original = texto_utf8_o_windows_1252(std::move(*bytes));
    const std::string linea = "101,AAM130118JYA,\"ARQUITECTOS Y ASOCIADOS MOAL, S.A. DE C.V. \",Definitivo,";
    ASSERT_NE(original.find("\n" + linea), std::string::npos);
    const Fila guardada("AAM130118JYA", "69-B", "Definitivo", "500-05-2020-3239 de fecha 9 de enero de 2020");
    struct Caso {
        const char* nombre;
        std::string en_lugar;  // what replaces the start of line 104
        bool se_guarda;
    } casos[] = {
        // Python's csv module (and a spreadsheet) keep the quote in the name.
        {"nombre citado tras un espacio", "101,AAM130118JYA, \"ARQUITECTOS Y ASOCIADOS MOAL S.A. DE C.V. \",Definitivo,",
         true},
        {"comilla ante el rfc", "101,\"AAM130118JYA,\"ARQUITECTOS Y ASOCIADOS MOAL, S.A. DE C.V. \",Definitivo,", false},
        {"comilla tras el rfc", "101,AAM130118JYA\",\"ARQUITECTOS Y ASOCIADOS MOAL, S.A. DE C.V. \",Definitivo,", false},
        {"nombre sin sus comillas", "101,AAM130118JYA,ARQUITECTOS Y ASOCIADOS MOAL, S.A. DE C.V. ,Definitivo,", false},
        // Python's csv module (and a spreadsheet) end the name at the nickname's closing quote
        // and read " S.A. DE C.V. \"" for the status.
        {"apodo entre comillas", "101,AAM130118JYA,\"ARQUITECTOS \"MOAL\", S.A. DE C.V. \",Definitivo,", false},
    };
    for (const auto& c : casos) {
        ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", original), 12666u);
        const auto antes = lista("69-B");
        std::string texto = original;
        texto.replace(texto.find("\n" + linea) + 1, linea.size(), c.en_lugar);
        auto r = importar_csv_lista(db_.get(), "69-B", texto);
        if (c.se_guarda) {
            ASSERT_TRUE(r) << c.nombre << ": " << r.error();
            EXPECT_EQ(*r, 12666u) << c.nombre;
            EXPECT_EQ(lista("69-B"), antes) << c.nombre;
        } else {
            ASSERT_FALSE(r) << c.nombre;
            EXPECT_EQ(r.error(), texto_linea_dudosa(104)) << c.nombre;
            EXPECT_EQ(lista("69-B"), antes) << c.nombre;
        }
        EXPECT_EQ(contar("rfc = 'AAM130118JYA' AND situacion = 'Definitivo' AND fecha_pub = '" +
                         std::get<3>(guardada) + "'"),
                  1)
            << c.nombre;
    }
}

// The real list as "CSV (Macintosh)" writes it, every line end a CR alone: read line by line as the
// file with CR LF. A CR alone inside a line cuts it in two, and the piece that cannot be a line of
// its own is refused by its own line number.
TEST_F(Importar, ListadoCompletoConRetornosDeCarro) {
    auto bytes = fixture("sat_69b_Listado_Completo_2022-11-30_cp1252.csv");
    if (!bytes) GTEST_SKIP() << "sin fixtures";
    const std::string original = texto_utf8_o_windows_1252(std::move(*bytes));
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", original), 12666u);
    const auto antes = lista("69-B");
    auto cambiar = [](std::string texto, const std::string& de, const std::string& a) {
        for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + a.size()))
            texto.replace(p, de.size(), a);
        return texto;
    };
    // The two LF inside the quoted name at line 12487 stay, or become CR too.
    const std::string solo_cr = cambiar(original, "\r\n", "\r");
    ASSERT_EQ(solo_cr.find("\r\n"), std::string::npos);
    for (const std::string& texto : {solo_cr, cambiar(solo_cr, "\n", "\r")}) {
        sql("DELETE FROM lista_negra");
        auto r = importar_csv_lista(db_.get(), "69-B", texto);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, 12666u);
        EXPECT_EQ(lista("69-B"), antes);
    }
    const std::string l2566 = "\n2563,CGO141217NVA,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,";
    const std::size_t p = original.find(l2566);
    ASSERT_NE(p, std::string::npos);
    const std::pair<std::string, std::string> casos[] = {
        {cambiar(original, l2566, "\n2563,CGO141217NVA,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Defini\rtivo,"),
         "La línea 2567 de la lista no tiene un RFC válido en la columna RFC; empieza tras un retorno de carro (CR) sin "
         "salto de línea, que la separa de la línea anterior; no se importó nada y la lista guardada sigue igual"},
        {cambiar(original, l2566, "\n2563,CGO14\r1217NVA,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,"),
         texto_linea_sin_rfc(2566, listas::CorteRetorno::al_final)},
        // Cut before a quoted name or inside an unquoted one (line 12), the rest shows the status
        // "Definitivo" in the RFC column.
        {cambiar(original, l2566, "\n2563,CGO141217NVA,\r\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,"),
         texto_linea_sin_rfc(2567, listas::CorteRetorno::al_principio)},
        {cambiar(original, "\n9,AAAA620217U54,AMADOR AQUINO", "\n9,AAAA620217U54,AMADOR\rAQUINO"),
         texto_linea_sin_rfc(13, listas::CorteRetorno::al_principio)},
        // The same cuts in the file with CR alone, where every line ends like the head of a cut
        // one: the rest without an RFC is refused for that alone, and the CR named when its cells
        // and the head's are the header's and one more.
        {cambiar(cambiar(original, l2566, "\n2563,CGO141217NVA,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Defini\rtivo,"),
                 "\r\n", "\r"),
         texto_linea_sin_rfc(2567, listas::CorteRetorno::al_principio)},
        {cambiar(cambiar(original, "\n9,AAAA620217U54,AMADOR AQUINO", "\n9,AAAA620217U54,AMADOR\rAQUINO"), "\r\n", "\r"),
         texto_linea_sin_rfc(13, listas::CorteRetorno::al_principio)},
        // A quote moved into the RFC: every reading shows it a character short, which no RFC is.
        {cambiar(original, l2566, "\n2563,CGO141217NV,\"A,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,"),
         texto_linea_sin_rfc(2566)},
        {cambiar(cambiar(original, l2566, "\n2563,CGO141217NV,\"A,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,"),
                 "\r\n", "\r"),
         texto_linea_sin_rfc(2566)},
        // A quote in place of the RFC's last character, of its first, or doubled in place of an
        // inner one: Python's csv module reads CGO141217NV", CGO141217N""A and
        // GO141217NVA,CONSTRUACABADOS DEL GOLFO, none of them an RFC.
        {cambiar(original, l2566, "\n2563,CGO141217NV\",\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,"),
         texto_linea_sin_rfc(2566)},
        {cambiar(original, l2566, "\n2563,CGO141217N\"\"A,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,"),
         texto_linea_sin_rfc(2566)},
        {cambiar(original, l2566, "\n2563,\"GO141217NVA,\"CONSTRUACABADOS DEL GOLFO, S.A. DE C.V.\",Definitivo,"),
         texto_linea_sin_rfc(2566)},
    };
    for (const auto& [texto, error] : casos) {
        auto r = importar_csv_lista(db_.get(), "69-B", texto);
        ASSERT_FALSE(r) << error;
        EXPECT_EQ(r.error(), error);
        EXPECT_EQ(lista("69-B"), antes) << error;
        EXPECT_EQ(contar("rfc = 'CGO141217NVA' AND situacion = 'Definitivo'"), 1) << error;
    }
}

TEST_F(Importar, LineaDudosaNoReemplazaNada) {
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nAAA010101AAA,Presunto\n"), 1u);
    const auto antes = lista("69-B");
    auto r = importar_csv_lista(db_.get(), "69-B",
                                "Titulo\nNo,RFC,Nombre,Situacion\n1,BBB010101BBB,UNO,Presunto\n"
                                "2,CCC010101CCC,DOS, S.A.,Definitivo\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "La línea 4 de la lista tiene comillas sueltas o columnas que no cuadran con el encabezado, y no se puede "
                         "saber con certeza qué RFC o situación dice; no se importó nada y la lista guardada sigue igual");
    EXPECT_EQ(lista("69-B"), antes);
}

// The real list with line 12 (AAAA620217U54, Definitivo) or the header damaged past what the
// reader can be sure of: the import is refused naming the line, and the stored list stays whole.
TEST_F(Importar, ListadoCompletoConComillasQueNoSePuedenLeer) {
    auto bytes = fixture("sat_69b_Listado_Completo_2022-11-30_cp1252.csv");
    if (!bytes) GTEST_SKIP() << "sin fixtures";
    const std::string original = texto_utf8_o_windows_1252(std::move(*bytes));
    const std::string inicio = "\n9,AAAA620217U54,AMADOR AQUINO JOS\xC3\x89 AVENAMAR,Definitivo,";
    const std::size_t p12 = original.find(inicio);
    ASSERT_NE(p12, std::string::npos);
    const std::size_t fin12 = original.find("\r\n", p12 + 1);
    const std::string resto = original.substr(p12 + inicio.size(), fin12 - p12 - inicio.size());  // after the status
    const std::size_t fin3 = original.find("\r\n", original.find("\nNo,RFC,"));
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", original), 12666u);
    const auto antes = lista("69-B");
    ASSERT_EQ(contar("rfc = 'AAAA620217U54' AND situacion = 'Definitivo'"), 1);

    const std::string cuatro_apodos = "\"AMADOR \"AQUINO\" \"JOS\xC3\x89\" \"AVENAMAR\" \"DEL\"\"";
    struct Caso {
        const char* nombre;
        std::string linea12;  // the new line 12; empty: line 3 (the header) gets `,"` at its end
        std::string error;
    } casos[] = {
        // 11 quotes on the line: past the readings tried.
        {"rfc de 13 con comilla y cuatro apodos", "9,AAAA62\"0217U54," + cuatro_apodos + ",Definitivo," + resto,
         texto_linea_dudosa(12)},
        {"rfc de 12 con comilla y cuatro apodos", "9,DDD0909\"09DD9," + cuatro_apodos + ",Definitivo," + resto,
         texto_linea_dudosa(12)},
        {"linea de 20 KB con tres comillas",
         "9,DDD0909\"09DD9,\"AMADOR " + std::string(20 * 1024, 'A') + "\",Definitivo," + resto, texto_linea_dudosa(12)},
        // Within the readings tried: no reading may take the quote out of the RFC.
        {"rfc de 13 con una comilla", "9,AAAA62\"0217U54,AMADOR,Definitivo," + resto, texto_linea_sin_rfc(12)},
        {"rfc de 12 con una comilla", "9,DDD0909\"09DD9,AMADOR,Definitivo," + resto, texto_linea_sin_rfc(12)},
        {"una celda menos", "9,\"DDD090909DD9,ACME\",Definitivo," + resto, texto_linea_sin_rfc(12)},
        // Python's csv module reads the status Definitivo; the quotes as stray characters, Desvirtuado.
        {"lecturas que no coinciden", "9,DDD090909DD9,\"ACME,\"Desvirtuado,Definitivo," + resto.substr(resto.find(',') + 1),
         texto_linea_dudosa(12)},
        // Glued to the RFC, a quote may stand for a character of it.
        {"comilla pegada al final del rfc", "9,AAAA620217U54\",AMADOR AQUINO JOS\xC3\x89 AVENAMAR,Definitivo," + resto,
         texto_linea_dudosa(12)},
        {"encabezado que acaba en coma y comilla", "", texto_comilla_abierta(3)},
    };
    for (const auto& c : casos) {
        std::string texto = original;
        if (c.linea12.empty()) texto.insert(fin3, ",\"");
        else texto.replace(p12 + 1, fin12 - p12 - 1, c.linea12);
        auto r = importar_csv_lista(db_.get(), "69-B", texto);
        ASSERT_FALSE(r) << c.nombre;
        EXPECT_EQ(r.error(), c.error) << c.nombre;
        EXPECT_EQ(lista("69-B"), antes) << c.nombre;
        EXPECT_EQ(contar("rfc GLOB '*\"*'"), 0) << c.nombre;
    }
}

TEST_F(Importar, LineaSinRfcNoReemplazaNada) {
    ASSERT_EQ(importar_csv_lista(db_.get(), "69-B", "RFC,Situacion\nAAA010101AAA,Presunto\n"), 1u);
    const auto antes = lista("69-B");
    const std::pair<std::string, std::string> casos[] = {
        {"Titulo\nNo,RFC,Nombre,Situacion\n1,BBB010101BBB,UNO,Presunto\n\n,,,\n2,CCC-010101-CC,DOS,Definitivo\n",
         texto_linea_sin_rfc(6)},
        {"RFC,Situacion\r\nBBB010101BBB,Presunto\r\nRFC,Situacion\r\nCCC010101CCC,Definitivo\r\n", texto_linea_sin_rfc(3)},
        {"RFC|Situacion\nBBB010101BBB|Presunto\nTotal de registros: 1\n", texto_linea_sin_rfc(3)},
        {"\"Listado,,\nNo,RFC,Nombre,Situacion\n1,BBB010101BBB,\"UNO, S.A.\",Presunto\n", texto_comilla_abierta(1)},
    };
    for (const auto& [texto, error] : casos) {
        auto r = importar_csv_lista(db_.get(), "69-B", texto);
        ASSERT_FALSE(r) << texto;
        EXPECT_EQ(r.error(), error) << texto;
        EXPECT_EQ(lista("69-B"), antes) << texto;
    }
    EXPECT_EQ(texto_linea_sin_rfc(6), "La línea 6 de la lista no tiene un RFC válido en la columna RFC; no se importó nada y "
                                      "la lista guardada sigue igual");
}

TEST_F(Importar, ExtractoDeCasosDificiles) {
    auto bytes = fixture("sat_69b_edgecases_excerpt_2022-11-30_cp1252.csv");
    if (!bytes) GTEST_SKIP() << "sin fixtures";
    auto r = importar_csv_lista(db_.get(), "69-B", texto_utf8_o_windows_1252(std::move(*bytes)));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 35u);
    EXPECT_EQ(contar("tipo = '69-B'"), 30);
    // The name with line breaks inside quotes does not shift its line's cells.
    EXPECT_EQ(contar("rfc = 'XXXXXXXXXXXX' AND situacion = 'Presunto' "
                     "AND fecha_pub = '500-05-2014-10543 de fecha 31 de marzo de 2014'"),
              1);
    EXPECT_EQ(contar("rfc IN ('" + N_ + "A" + N_ + "140114GY4', '" + N_ + "EX121116KM4', 'AD&061011ET5', 'CA&131111SB5')"), 4);
}

}  // namespace
