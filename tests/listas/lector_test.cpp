// The black-list reader over small texts: record and cell splitting, the delimiter, the header
// and its columns, and which data lines become rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db.h"
#include "listas/lector_lista.h"
#include "texto/windows_1252.h"

using namespace corvan;
using namespace corvan::listas;

namespace {

using Registros = std::vector<std::vector<std::string>>;

Registros partir(std::string_view texto, char d) {
    LectorRegistros r(texto, d);
    std::vector<std::string_view> celdas;
    Registros out;
    while (r.siguiente(celdas)) out.emplace_back(celdas.begin(), celdas.end());
    return out;
}

struct CasoRegistros {
    const char* nombre;
    std::string texto;
    char delimitador;
    Registros esperado;
};

TEST(LectorRegistros, ReglasDeCeldasYRegistros) {
    const CasoRegistros casos[] = {
        {"simple", "a,b\nc,d", ',', {{"a", "b"}, {"c", "d"}}},
        {"crlf", "a,b\r\nc,d\r\n", ',', {{"a", "b"}, {"c", "d"}}},
        {"coma entre comillas", "\"x, y\",z", ',', {{"x, y", "z"}}},
        {"comillas dobladas", "\"di \"\"hola\"\"\",z", ',', {{"di \"hola\"", "z"}}},
        {"salto de linea entre comillas", "\"a\nb\",c\nd,e", ',', {{"a\nb", "c"}, {"d", "e"}}},
        {"crlf entre comillas", "\"a\r\nb\",c\r\nd,e\r\n", ',', {{"a\r\nb", "c"}, {"d", "e"}}},
        // A CR alone ends a line as LF and CR LF do, whatever the other lines end with.
        {"cr solo", "a,b\rc,d\r", ',', {{"a", "b"}, {"c", "d"}}},
        {"cr solo entre comillas", "\"a\rb\",c\rd,e", ',', {{"a\rb", "c"}, {"d", "e"}}},
        {"fines de linea mezclados", "a\rb\r\nc\nd\n\re", ',', {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}},
        {"cr a media celda", "a,bc\rd,e\r\n", ',', {{"a", "bc"}, {"d", "e"}}},
        {"cr tras la comilla final", "\"a\"\r\"b\" c\r", ',', {{"a"}, {"b c"}}},
        {"lineas en blanco con cr", "\r\r \r\ta,b\r\r\n\r", ',', {{"a", "b"}}},
        {"comilla a media celda es literal", "ab\"c,d", ',', {{"ab\"c", "d"}}},
        {"texto tras la comilla final", "\"ab\" cd,e", ',', {{"ab cd", "e"}}},
        {"espacios antes de la comilla", "  \"a,b\"  ,c", ',', {{"a,b", "c"}}},
        {"celda citada vacia", "\"\",x", ',', {{"", "x"}}},
        {"espacios unicode", " a\xC2\xA0, \xE3\x80\x80" "b\t", ',', {{"a", "b"}}},
        {"bom y lineas en blanco", "\xEF\xBB\xBF\n  \r\n\xEF\xBB\xBF\xEF\xBB\xBF" "a,b\n\n", ',', {{"a", "b"}}},
        {"comilla sin cerrar llega al final", "\"abc,d\ne,f", ',', {{"abc,d\ne,f"}}},
        {"delimitador final", "a,", ',', {{"a", ""}}},
        {"barra con celdas citadas", "\"RFC\"|\"SUPUESTO\"\n\"A|B\"|c", '|', {{"RFC", "SUPUESTO"}, {"A|B", "c"}}},
        {"coma no parte con barra", "a,b|c", '|', {{"a,b", "c"}}},
        {"texto vacio", "", ',', {}},
    };
    for (const auto& c : casos) EXPECT_EQ(partir(c.texto, c.delimitador), c.esperado) << c.nombre;
}

TEST(LectorRegistros, ComillaAbiertaYSuLinea) {
    const std::optional<std::size_t> no;
    const std::pair<std::string, std::optional<std::size_t>> casos[] = {
        {"a,b\n\"x\ny\",c\nd,e\n", no},                 // a value over two lines, closed before a delimiter
        {"a,\"x\ny\"\nb,c", no},                         // ... or before the end of its line
        {"a,\"x\ny\"  \r\nb,c", no},
        {"\"ab\" cd,e\n\"f\"g,h", no},                    // text after a quote closed on its own line
        {"a,\"x\"\"\ny\"\"\",b", no},                     // doubled quotes over a line break
        {"a,b\"\nc,d\"", no},                            // a quote inside a cell is a character
        {"\"abc,d\ne,f", 1},                             // never closed
        {"RFC\n1,\"\n2,x\n3,\"N, S.A.\",y\n", 2},        // closed by the opening quote of a later cell
        {"a\r\nb,\"\r\nc,\"d\",e\r\n", 2},
        {"\xEF\xBB\xBF" "a\n\n\nb,\"", 4},
        {"x,\"a\ny\" z\n1,\"\n", 1},                     // the first one counts
        // The same with lines that end in a CR alone.
        {"a,\"x\ry\"\rb,c", no},
        {"RFC\r1,\"\r2,x\r3,\"N, S.A.\",y\r", 2},
        {"x,\"a\ry\" z\r1,\"\r", 1},
        {"a\r\rb\r\nc,\"", 4},
    };
    for (const auto& [texto, linea] : casos) {
        LectorRegistros r(texto, ',');
        std::vector<std::string_view> celdas;
        while (r.siguiente(celdas)) {
        }
        const auto p = r.comilla_abierta();
        EXPECT_EQ(p ? std::optional(r.linea(*p)) : std::nullopt, linea) << texto;
        if (p) {
            EXPECT_EQ(texto[*p], '"') << texto;
        }
    }
}

// The quotes that open and close a cell quoted cleanly are where quoting puts them; the others
// (in the middle of a cell, or closing a cell that text follows) may be stray.
TEST(LectorRegistros, ComillasEnSuSitio) {
    using Pos = std::vector<std::size_t>;
    const std::pair<std::string, std::vector<Pos>> casos[] = {
        {"a,\"b,c\",d\n", {{2, 6}}},
        {"\"x\" y,z\n\"\",\"u\"\"v\"  ,w", {{}, {8, 9, 11, 16}}},
        {"ab\"c,\"d\"e,\"f\"\r\n", {{10, 12}}},
        {"\"a\nb\",c\nd", {{0, 4}, {}}},
        {"\"abc,d", {{}}},
    };
    for (const auto& [texto, esperado] : casos) {
        LectorRegistros r(texto, ',');
        std::vector<std::string_view> celdas;
        std::vector<Pos> leidas;
        while (r.siguiente(celdas)) leidas.push_back(r.comillas_en_su_sitio());
        EXPECT_EQ(leidas, esperado) << texto;
        for (const auto& registro : leidas)
            for (std::size_t p : registro) EXPECT_EQ(texto[p], '"') << texto;
    }
}

// Lines are numbered as an editor numbers them: every LF, CR LF and CR alone ends one, inside
// quotes too.
TEST(LectorRegistros, LineaCuentaCadaFinDeLinea) {
    const std::string texto = "a\r\nb\rc\nd\r\re,\"x\ry\r\nz\"\r\n\r\nf";
    const std::pair<char, std::size_t> casos[] = {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 6},
                                                  {'y', 7}, {'z', 8}, {'f', 10}};
    LectorRegistros r(texto, ',');
    for (const auto& [c, linea] : casos) EXPECT_EQ(r.linea(texto.find(c)), linea) << c;
    // A CR LF is one line end even right at the offset asked for.
    EXPECT_EQ(r.linea(texto.find('\n')), 1u);
    EXPECT_EQ(r.linea(texto.size()), 10u);
    EXPECT_EQ(contar_fines_de_linea(texto), 9u);
    EXPECT_EQ(contar_fines_de_linea("\r"), 1u);
    EXPECT_EQ(contar_fines_de_linea("\n\r"), 2u);
    EXPECT_EQ(contar_fines_de_linea("sin fin"), 0u);
}

// Each case as Python 3.11's csv.reader (default dialect, newline='') reads it.
TEST(LectorRegistros, LecturaDePython) {
    using Celdas = std::vector<std::string>;
    const std::pair<std::string, std::optional<Celdas>> casos[] = {
        {"a, \"x,y\",b", Celdas{"a", " \"x", "y\"", "b"}},
        {"a,\"x\"y\"z,b", Celdas{"a", "xy\"z", "b"}},
        {"a,\"x\" y,b", Celdas{"a", "x y", "b"}},
        {"a,x\"y,b", Celdas{"a", "x\"y", "b"}},
        {"a,\"x\"\"y\",b", Celdas{"a", "x\"y", "b"}},
        {"a,\"x\"\ty\"z\",b", Celdas{"a", "x\ty\"z\"", "b"}},
        {"2,BBB010101BB,\"B,\"ACME, S.A.\",Presunto", Celdas{"2", "BBB010101BB", "B,ACME", " S.A.\"", "Presunto"}},
        {"\"a\rb\",\"c\r\nd\"", Celdas{"a\rb", "c\r\nd"}},
        {" \"a\"", Celdas{" \"a\""}},
        {"a,", Celdas{"a", ""}},
        {"\"\"", Celdas{""}},
        // Other records than one: a line end outside quotes, or a quote left open.
        {"a, \"x\r\ny\",b", std::nullopt},
        {"a,b\rc", std::nullopt},
        {"a,\"x\"\ny", std::nullopt},
        {"a,\"abc", std::nullopt},
    };
    for (const auto& [texto, esperado] : casos) {
        std::vector<std::string> celdas;
        const bool una = leer_como_python(texto, ',', celdas);
        EXPECT_EQ(una ? std::optional(celdas) : std::nullopt, esperado) << texto;
    }
    std::vector<std::string> celdas;
    ASSERT_TRUE(leer_como_python("\"a|b\"|c,d", '|', celdas));
    EXPECT_EQ(celdas, (std::vector<std::string>{"a|b", "c,d"}));
}

TEST(LectorRegistros, CeldasReconstruidasSobrevivenAlRegistroCompleto) {
    // Many rebuilt cells in one record: every view must still read right at the end.
    std::string texto;
    Registros esperado(1);
    for (int i = 0; i < 200; ++i) {
        texto += "\"c" + std::to_string(i) + "\"\"\"" + (i < 199 ? "," : "\n");
        // A char, not "c": GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
        esperado[0].push_back('c' + std::to_string(i) + "\"");
    }
    EXPECT_EQ(partir(texto, ','), esperado);
}

TEST(Delimitador, BarraSoloFueraDeComillas) {
    const std::pair<std::string, char> casos[] = {
        {"a|b", '|'},
        {"a,b", ','},
        {"a,\"x|y\",b\nc,d", ','},
        {"a,b\n\"nombre\nen|dos lineas\",x", ','},
        {"\"a|b\"|c", '|'},
        {"\"a,b\"|c", '|'},
        {"ab\"c|d", '|'},
        {"", ','},
    };
    for (const auto& [texto, d] : casos) EXPECT_EQ(detectar_delimitador(texto), d) << texto;
}

struct CasoEncabezado {
    const char* nombre;
    std::string texto;
    std::optional<std::size_t> rfc, situacion, fecha;
};

TEST(Encabezado, ColumnasPorSusTitulos) {
    const std::optional<std::size_t> no;
    const CasoEncabezado casos[] = {
        {"bom, titulo con acento", "\xEF\xBB\xBFRFC,Nombre,Situaci\xC3\xB3n del contribuyente,Fecha de publicaci\xC3\xB3n\n",
         0, 2, 3},
        {"mayusculas acentuadas", "No,RFC,SITUACI\xC3\x93N,FECHA\n", 1, 2, 3},
        {"acento combinado", "RFC,SITUACIO\xCC\x81N\n", 0, 1, no},
        {"citados con barra", "\"RFC\"|\"SUPUESTO\"\n", 0, 1, no},
        {"primera fecha, ultima situacion", "RFC,FECHA A,SITUACION 1,FECHA B,SITUACION 2\n", 0, 4, 1},
        {"supuesto y luego situacion", "RFC,SUPUESTO,SITUACION\n", 0, 2, no},
        {"una celda para ambas", "RFC,Fecha de la situaci\xC3\xB3n\n", 0, 1, 1},
        {"rfc en minusculas", "nombre,rfc\n", 1, no, no},
        {"titulos antes", "Informaci\xC3\xB3n actualizada,,\nListado,,\nNo,RFC,Nombre\n", 1, no, no},
        {"primer rfc de la linea", "RFC,RFC,x\n", 0, no, no},
    };
    for (const auto& c : casos) {
        const auto e = buscar_encabezado(c.texto);
        ASSERT_TRUE(e) << c.nombre;
        EXPECT_EQ(e->col_rfc, *c.rfc) << c.nombre;
        EXPECT_EQ(e->col_situacion, c.situacion) << c.nombre;
        EXPECT_EQ(e->col_fecha, c.fecha) << c.nombre;
        EXPECT_EQ(e->inicio_datos, c.texto.size()) << c.nombre;
    }
}

TEST(Encabezado, SinCeldaRfc) {
    for (const std::string texto : {"", "\n\n", "RFC del contribuyente,Nombre\nAAA010101AAA,x\n", "P",
                                    "<!DOCTYPE html><html>RFC</html>", "a,b\nc,d\n"})
        EXPECT_FALSE(buscar_encabezado(texto)) << texto;
}

std::vector<std::vector<std::string>> filas(std::string_view texto) {
    const auto e = buscar_encabezado(texto);
    EXPECT_TRUE(e) << texto;
    std::vector<std::vector<std::string>> out;
    if (!e) return out;
    LectorFilas l(texto, *e);
    FilaLista f;
    while (l.siguiente(f)) out.push_back({f.rfc, f.situacion, f.fecha_pub});
    return out;
}

struct CasoFilas {
    const char* nombre;
    std::string texto;
    std::vector<std::vector<std::string>> esperado;
};

TEST(Filas, LineasUtilesTrasElEncabezado) {
    const CasoFilas casos[] = {
        {"rfc en minusculas", "RFC,Situacion,Fecha\nabc0101019z9,Definitivo,01/02/2020\n",
         {{"ABC0101019Z9", "Definitivo", "01/02/2020"}}},
        {"longitudes 10 y 13", "RFC\nABCD010101\nABCD010101AB9\n", {{"ABCD010101", "", ""}, {"ABCD010101AB9", "", ""}}},
        // 12 and 13 characters that take 14 and 15 bytes: kept.
        {"enie y ampersand", "RFC,Situaci\xC3\xB3n\n\xC3\x91" "A\xC3\x91" "140114GY4,Definitivo\nAD&061011ET5,x\n"
                             "\xC3\xB1" "A\xC3\xB1" "D140114GY4,y\n",
         {{"\xC3\x91" "A\xC3\x91" "140114GY4", "Definitivo", ""}, {"AD&061011ET5", "x", ""},
          {"\xC3\x91" "A\xC3\x91" "D140114GY4", "y", ""}}},
        {"linea corta", "RFC,Nombre,Situacion,Fecha\nAAA010101AAA,Nombre\n", {{"AAA010101AAA", "", ""}}},
        {"sin columnas de situacion ni fecha", "RFC,Nombre\nAAA010101AAA,N\n", {{"AAA010101AAA", "", ""}}},
        {"nombre citado con coma", "No,RFC,Nombre,Situaci\xC3\xB3n del contribuyente\n1,AAA010101AAA,\"ACME, S.A.\",Presunto\n",
         {{"AAA010101AAA", "Presunto", ""}}},
        {"nombre con saltos de linea", "RFC,Nombre,Situacion\r\nAAA010101AAA,\"L1\r\nL2, con AAA010101BBB\",Presunto\r\n"
                                       "AAA010101CCC,N,Definitivo\r\n",
         {{"AAA010101AAA", "Presunto", ""}, {"AAA010101CCC", "Definitivo", ""}}},
        {"crlf", "RFC|SUPUESTO|FECHA\r\nAAA010101AAA|Firme|2020\r\n", {{"AAA010101AAA", "Firme", "2020"}}},
        {"lineas en blanco y de celdas vacias", "RFC,Situacion\n\nAAA010101AAA,a\n,\n , \r\n\"\",\"\"\n,,,,\nBBB010101BBB,b\n",
         {{"AAA010101AAA", "a", ""}, {"BBB010101BBB", "b", ""}}},
        {"situacion tal cual, recortada", "RFC,Situacion\n  AAA010101AAA  ,  sentencia Favorable \n",
         {{"AAA010101AAA", "sentencia Favorable", ""}}},
        {"repetido dos veces", "RFC,Situacion\nAAA010101AAA,a\nAAA010101AAA,b\n",
         {{"AAA010101AAA", "a", ""}, {"AAA010101AAA", "b", ""}}},
        {"barra dentro de un nombre en archivo con comas", "RFC,Nombre,Situacion\nAAA010101AAA,\"A|B\",Presunto\n",
         {{"AAA010101AAA", "Presunto", ""}}},
        // What "CSV (Macintosh)" writes: lines that end in a CR alone, a name broken over lines
        // inside its quotes with one too.
        {"solo cr", "Titulo,,\rRFC,Nombre,Situacion\rAAA010101AAA,\"L1\rL2, S.A.\",a\r\rBBB010101BBB,N,b\r",
         {{"AAA010101AAA", "a", ""}, {"BBB010101BBB", "b", ""}}},
    };
    for (const auto& c : casos) EXPECT_EQ(filas(c.texto), c.esperado) << c.nombre;
}

// Every line below the header gives its row or stops the reading at its line, which is named:
// lines that split cleanly but show no RFC, and lines that do not split cleanly (a stray quote,
// more cells than the header), stored with what they say only when every reading of them agrees.
enum class Fin { sigue, dudosa, sin_rfc };

TEST(Filas, CadaLineaDaSuFilaODetieneLaLectura) {
    const std::string enc = "No,RFC,Nombre,Situacion,Fecha\n";
    const std::string antes = "1,AAA010101AAA,\"UNO, S.A.\",Presunto,2019\n";
    const std::vector<std::string> previa = {"AAA010101AAA", "Presunto", "2019"};
    const std::string x20k(20 * 1024, 'X');
    struct Caso {
        const char* nombre;
        std::string linea;
        std::vector<std::string> fila;  // empty: the line is not stored
        Fin fin;                         // Fin::sigue: reading goes on past the line (line 3)
    } casos[] = {
        // Clean lines.
        {"rfc de 9", "2,ABC010101,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"rfc de 14", "2,ABCDE010101AB9,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"rfc con guiones", "2,ABC-010101-A,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"rfc con un espacio", "2,ABC 010101AB9,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"rfc con letra acentuada", "2,\xC3\x81" "BC010101AB9,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"rfc con caracter de reemplazo", "2,\xEF\xBF\xBD" "BC010101AB9,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"rfc con comillas dobladas", "2,\"ABC0101\"\"01AB\",DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"celda rfc vacia", "2,,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"encabezado repetido", "No,RFC,Nombre,Situacion,Fecha", {}, Fin::sin_rfc},
        {"pie de la lista", "Total de registros: 2", {}, Fin::sin_rfc},
        {"rfc y nombre en una celda", "2,\"BBB010101BBB,DOS\",Presunto,2021", {}, Fin::sin_rfc},
        {"enie y ampersand en minusculas", "2,\xC3\xB1" "a&010101ab9,DOS,Presunto,2021",
         {"\xC3\x91" "A&010101AB9", "Presunto", "2021"}, Fin::sigue},
        {"linea corta", "2,BBB010101BBB,DOS", {"BBB010101BBB", "", ""}, Fin::sigue},
        // Lines that do not split cleanly, stored when every reading agrees.
        // A quote after white space is a character to Python's csv module: the name keeps it.
        {"comilla tras un espacio", "2,BBB010101BBB, \"ACME SA\" ,Presunto,2021", {"BBB010101BBB", "Presunto", "2021"},
         Fin::sigue},
        {"comillas a media celda", "2,BBB010101BBB,ACME \"LA BUENA\" SA,Presunto,2021",
         {"BBB010101BBB", "Presunto", "2021"}, Fin::sigue},
        {"texto tras la comilla final", "2,\"BBB010101BBB\" ,\"ACME\" SA,Presunto,2021",
         {"BBB010101BBB", "Presunto", "2021"}, Fin::sigue},
        // Eight quotes, the most the readings are tried for; one more stops the reading.
        {"ocho comillas", "2,BBB010101BBB,ACME \"A\" \"B\" \"C\" \"D\" SA,Presunto,2021",
         {"BBB010101BBB", "Presunto", "2021"}, Fin::sigue},
        // ... and lines that stop the reading.
        {"nueve comillas", "2,BBB010101BBB,ACME \"A\" \"B\" \"C\" \"D\" \"E,Presunto,2021", {}, Fin::dudosa},
        {"rfc con comilla y once comillas", "2,BBB0101\"01BBB,\"ACME \"A\" \"B\" \"C\" \"D\"\",Presunto,2021", {},
         Fin::dudosa},
        {"20 KB con tres comillas", "2,BBB0101\"01BBB,\"ACME " + x20k + "\",Presunto,2021", {}, Fin::dudosa},
        {"20 KB con una comilla pegada al rfc", "2,BBB010101BBB\",ACME " + x20k + ",Presunto,2021", {}, Fin::dudosa},
        // A quote glued to the RFC, or in its cell without quoting it cleanly, may stand where one
        // of its characters was: no reading of such a line is stored, whatever RFC it finds.
        {"comilla suelta ante el rfc", "101,\"AAM130118JYA,\"ARQUITECTOS MOAL, S.A. DE C.V. \",Definitivo,2020", {},
         Fin::dudosa},
        {"comilla pegada al final de un rfc entero", "2,BBB010101BBB\",ACME,Presunto,2021", {}, Fin::dudosa},
        {"dos comillas ante el rfc", "2,\"\"BBB010101BBB,ACME,Presunto,2021", {}, Fin::dudosa},
        {"comillas que no cierran la celda del rfc", "2,\"BBB010101BB\"B,ACME,Presunto,2021", {}, Fin::dudosa},
        // Python's csv module takes a quote after white space as a character of the cell.
        {"rfc citado tras un espacio", "2, \"BBB010101BBB\",ACME,Presunto,2021", {}, Fin::dudosa},
        // The record reader puts the RFC in the first cell and the status in the RFC column.
        {"celda citada que se traga el rfc", "\"2,BBB010101BBB,\"ACME\",Presunto,2021", {}, Fin::dudosa},
        // Cut by a quote, an RFC loses its form: no reading shows one.
        {"comilla movida dentro del rfc", "2,BBB010101BB,\"B,\"ACME SA\",Presunto,2021", {}, Fin::sin_rfc},
        {"comilla pegada al rfc", "2,BBB010101BB\",ACME,Presunto,2021", {}, Fin::sin_rfc},
        {"linea corta con comilla suelta", "2,\"BBB010101BBB\"x,ACME", {}, Fin::sin_rfc},
        // Taken away, a quote between two characters of the RFC would join pieces of it that
        // may have lost a character to it.
        {"comilla dentro del rfc", "2,BBB0101\"01BBB,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"comilla dentro de un rfc de 14", "2,AAAA62\"0217U54,DOS,Presunto,2021", {}, Fin::sin_rfc},
        {"delimitador de mas al final", "2,BBB010101BBB,ACME,Presunto,2021,", {}, Fin::dudosa},
        {"coma sin comillas en el nombre", "2,BBB010101BBB,ACME, S.A.,Presunto,2021", {}, Fin::dudosa},
        {"celda de mas al final", "2,BBB010101BBB,ACME,Presunto,2021,x", {}, Fin::dudosa},
        // Without its last quote the status holds a comma; without its first, the date begins with one.
        {"comillas que admiten dos lecturas", "2,BBB010101BBB,ACME,\"Presunto,\",2021\"", {}, Fin::dudosa},
        // Taken as common CSV readers do (the text after the closing quote goes on with the name),
        // the status is Presunto; with the quotes as stray characters it is Desvirtuado.
        {"lectura comun con una celda menos", "2,BBB010101BBB,\"ACME,\"Desvirtuado,Presunto", {}, Fin::dudosa},
        // Read as common CSV readers do, the name takes the status and the date; no other reading
        // is clean. A reading that merged cells on a line with delimiters for all of them may
        // disagree, but is no meaning on its own.
        {"nombre que se traga la situacion", "2,BBB010101BBB,\"ACME, S.A.\"\",Presunto,fe\"cha", {}, Fin::dudosa},
        // Quoted cleanly, but a doubled quote lets the name take the status: fewer cells than the
        // header on a line with delimiters for all of them.
        {"comillas dobladas que se tragan la situacion", "2,BBB010101BBB,\"ACME, S.A.\"\",Presunto\",2021", {},
         Fin::dudosa},
        // Two stray quotes and a comma in the date: taking away the name's own closing quote would
        // give the header's cells with the status moved. A quote that opens or closes a cell
        // quoted cleanly is never taken away.
        {"comillas sueltas y una coma de mas", "2,BBB010101BBB,\"ACME, S.A.\",Presunto\",20,21 de\" mas", {}, Fin::dudosa},
        {"nota sin rfc con comillas", "\"Nota\" del SAT, ver aviso", {}, Fin::sin_rfc},
        // Python's csv module reads more cells than the header and a piece of the name for the
        // status; every other reading says Presunto.
        {"comilla movida dentro del rfc en un nombre con coma", "2,BBB010101BB,\"B,\"ACME, S.A.\",Presunto,2021", {},
         Fin::sin_rfc},
        {"apodo entre comillas en un nombre citado", "2,BBB010101BBB,\"ACME \"LA BUENA\", S.A.\",Presunto,2021", {},
         Fin::dudosa},
        {"comilla tras un espacio y una coma en el nombre", "2,BBB010101BBB, \"ACME, S.A.\",Presunto,2021", {}, Fin::dudosa},
        // Python's csv module ends the line where the quoted name breaks it.
        {"comilla tras un espacio y un salto en el nombre", "2,BBB010101BBB, \"ACME\r\nSA\",Presunto,2021", {},
         Fin::dudosa},
    };
    for (const auto& c : casos) {
        const std::string texto = enc + antes + c.linea + "\r\n3,CCC010101CCC,TRES,Definitivo,2022\n";
        const auto e = buscar_encabezado(texto);
        ASSERT_TRUE(e);
        LectorFilas l(texto, *e);
        FilaLista f;
        std::vector<std::vector<std::string>> leidas;
        while (l.siguiente(f)) leidas.push_back({f.rfc, f.situacion, f.fecha_pub});
        std::vector<std::vector<std::string>> esperadas = {previa};
        if (!c.fila.empty()) esperadas.push_back(c.fila);
        if (c.fin == Fin::sigue) esperadas.push_back({"CCC010101CCC", "Definitivo", "2022"});
        EXPECT_EQ(leidas, esperadas) << c.nombre;
        const std::optional<std::size_t> en_3 = 3, no;
        EXPECT_EQ(l.linea_dudosa(), c.fin == Fin::dudosa ? en_3 : no) << c.nombre;
        EXPECT_EQ(l.linea_sin_rfc(), c.fin == Fin::sin_rfc ? en_3 : no) << c.nombre;
        EXPECT_FALSE(l.linea_comilla_abierta()) << c.nombre;
        for (const auto& fila : leidas) EXPECT_TRUE(es_rfc(fila[0])) << c.nombre << ": " << fila[0];
    }
}

// A CR alone ends the line it stands in, even in a text whose other lines end in CR LF: what
// follows it is a line of its own, stored or refused as any other. Inside quotes it stays in the
// cell.
TEST(Filas, RetornoDeCarroSueltoTerminaLaLinea) {
    const std::string enc = "No,RFC,Nombre,Situacion,Fecha\r\n1,AAA010101AAA,UNO,Presunto,2019\r\n";
    const std::vector<std::string> uno = {"AAA010101AAA", "Presunto", "2019"};
    const std::vector<std::string> tres = {"CCC010101CCC", "Definitivo", "2022"};
    const std::optional<std::size_t> no;
    struct Caso {
        const char* nombre;
        std::string linea;  // line 3, before its CR LF
        std::vector<std::vector<std::string>> filas;
        std::optional<std::size_t> sin_rfc, dudosa;
        CorteRetorno corte;
    } casos[] = {
        {"en la situacion", "2,BBB010101BBB,DOS,Defini\rtivo,2021", {uno, {"BBB010101BBB", "Defini", ""}}, 4, no,
         CorteRetorno::al_principio},
        {"en la fecha", "2,BBB010101BBB,DOS,Definitivo,20\r21", {uno, {"BBB010101BBB", "Definitivo", "20"}}, 4, no,
         CorteRetorno::al_principio},
        {"en el rfc", "2,BBB010\r101BBB,DOS,Definitivo,2021", {uno}, 3, no, CorteRetorno::al_final},
        // The status lands in the RFC column: no RFC.
        {"en el nombre", "2,BBB010101BBB,DOS\r S.A.,Definitivo,2021", {uno, {"BBB010101BBB", "", ""}}, 4, no,
         CorteRetorno::al_principio},
        // A piece of the name with an RFC's form lands there: the rest of the line is refused for
        // its cells, fewer than the header's.
        {"en un nombre con forma de rfc", "2,BBB010101BBB,DOS\rY,DDD010101DDD,Definitivo", {uno, {"BBB010101BBB", "", ""}},
         no, 4, CorteRetorno::al_principio},
        // Three pieces: the middle one would pass for a line by its cells (its and the first's are
        // not the header's and one more), but shows the status in the RFC column.
        {"dos retornos", "2,BBB010101BBB,DOS\rX,Desvirtuado\r,Definitivo,2021", {uno, {"BBB010101BBB", "", ""}}, 4, no,
         CorteRetorno::ninguno},
        {"al final de la linea", "2,BBB010101BBB,DOS,Definitivo,2021\r", {uno, {"BBB010101BBB", "Definitivo", "2021"}, tres},
         no, no, CorteRetorno::ninguno},
        {"antes de celdas vacias", "2,BBB010101BBB,DOS,Definitivo,2021\r,,", {uno, {"BBB010101BBB", "Definitivo", "2021"}, tres},
         no, no, CorteRetorno::ninguno},
        {"en un nombre citado", "2,BBB010101BBB,\"DOS\rS.A.\",Definitivo,2021",
         {uno, {"BBB010101BBB", "Definitivo", "2021"}, tres}, no, no, CorteRetorno::ninguno},
    };
    for (const auto& c : casos) {
        const std::string texto = enc + c.linea + "\r\n3,CCC010101CCC,TRES,Definitivo,2022\r\n";
        const auto e = buscar_encabezado(texto);
        ASSERT_TRUE(e);
        LectorFilas l(texto, *e);
        FilaLista f;
        std::vector<std::vector<std::string>> leidas;
        while (l.siguiente(f)) leidas.push_back({f.rfc, f.situacion, f.fecha_pub});
        EXPECT_EQ(leidas, c.filas) << c.nombre;
        EXPECT_EQ(l.linea_sin_rfc(), c.sin_rfc) << c.nombre;
        EXPECT_EQ(l.linea_dudosa(), c.dudosa) << c.nombre;
        EXPECT_EQ(l.corte_retorno(), c.corte) << c.nombre;
    }
    // Where every line ends in a CR alone, short lines are read as in any file and a line
    // without RFC is refused without a word about the CR; but two short lines in a row whose cells
    // make the header's and one more are the two pieces of a line the CR cut.
    const std::string mac = "No,RFC,Nombre,Situacion\r1,AAA010101AAA,UNO\r\r2,BBB010101BBB\rTotal: 2\r";
    {
        const auto e = buscar_encabezado(mac);
        ASSERT_TRUE(e);
        LectorFilas l(mac, *e);
        FilaLista f;
        EXPECT_TRUE(l.siguiente(f));
        EXPECT_TRUE(l.siguiente(f));
        EXPECT_EQ(f.rfc, "BBB010101BBB");
        EXPECT_FALSE(l.siguiente(f));
        EXPECT_EQ(l.linea_sin_rfc(), 5u);
        EXPECT_EQ(l.corte_retorno(), CorteRetorno::ninguno);
    }
    EXPECT_EQ(filas("No,RFC,Nombre,Situacion,Fecha\r,,,\r2,BBB010101BBB\r"),
              (std::vector<std::vector<std::string>>{{"BBB010101BBB", "", ""}}));
    // Refused for showing no RFC, or for its cells when what it shows has an RFC's form; the CR
    // named either way.
    for (const auto& [resto, sin_rfc] : {std::pair{"DOS,Definitivo,2021", true}, std::pair{"S.A.,DDD010101DDD,2021", false}}) {
        const std::string cortada = "No,RFC,Nombre,Situacion,Fecha\r1,AAA010101AAA,UNO\r" + std::string(resto) + "\r";
        const auto e = buscar_encabezado(cortada);
        ASSERT_TRUE(e);
        LectorFilas l(cortada, *e);
        FilaLista f;
        EXPECT_TRUE(l.siguiente(f));
        EXPECT_FALSE(l.siguiente(f));
        EXPECT_EQ(sin_rfc ? l.linea_sin_rfc() : l.linea_dudosa(), 3u) << resto;
        EXPECT_EQ(l.corte_retorno(), CorteRetorno::al_principio) << resto;
    }
    // Nor where lines ending in CR alone follow lines ending in CR LF, each with all its cells.
    const std::string mezcla = "RFC,Situacion\r\nAAA010101AAA,a\r\nBBB010101BBB,b\rCCC010101CCC,c\rDDD010101DDD,d\r\n";
    EXPECT_EQ(filas(mezcla), (std::vector<std::vector<std::string>>{
                                 {"AAA010101AAA", "a", ""}, {"BBB010101BBB", "b", ""}, {"CCC010101CCC", "c", ""},
                                 {"DDD010101DDD", "d", ""}}));
}

TEST(Filas, EsRfc) {
    for (const std::string rfc : {"ABC010101AB9", "ABCD010101AB9", "ABCD010101", "AD&061011ET5", "&&&010101000",
                                  "\xC3\x91" "A\xC3\x91" "140114GY4", "\xC3\x91\xC3\x91\xC3\x91\xC3\x91" "991231ZZZ",
                                  "XXXXXXXXXXXX"})
        EXPECT_TRUE(es_rfc(rfc)) << rfc;
    for (const std::string rfc : {
             "", "ABC010101", "ABCDE010101AB9", "abc0101019Z9", "ABC010101\"AB", "ABC-010101-A", "ABC 010101AB",
             "\xC3\x89" "BC010101AB9", "ABC010101AB\xC3", "ABC010101\nAB9",
             // An RFC a character short or long, which its length alone would let pass.
             "ABC0101019Z", "CGO141217NV", "CGO141217NA", "GO141217NVA", "BCD800101XY", "ABCD800101XY",
             "ABCD800101XY12", "ABC010101ABCD",
             // Letters where the digits go, or the other way round.
             "AB1010101AB9", "ABC01010AAB9", "ABCD01010A", "1BC010101AB9",
             // Ñ and & name letters, never the homoclave's characters.
             "ABC010101A&9", "ABC010101A\xC3\x91" "9", "XXXXXXXXXXX", "XXXXXXXXXXXXX", "\xC3\x91\xC3\x91\xC3\x91\xC3\x91\xC3\x91\xC3\x91\xC3\x91\xC3\x91\xC3\x91\xC3\x91"})
        EXPECT_FALSE(es_rfc(rfc)) << rfc;
}

// An RFC of the real lists (12 characters, 13, with Ñ) damaged at each place a quote can take:
// in place of its first or last character, or doubled in place of an inner one, in a line whose
// name is quoted and in one whose name is not. The RFC left may look like one (a person's 13
// characters that lose a letter pass for a company's 12), but the line must stop the reading,
// named, and the damaged line give no row.
TEST(Filas, ComillaEnLugarDeUnCaracterDelRfc) {
    const std::string enc = "No,RFC,Nombre,Situacion,Fecha\r\n1,AAA010101AAA,UNO,Presunto,2019\r\n";
    const std::string n_ = "\xC3\x91";
    int probadas = 0;
    for (const std::string& rfc : {std::string("CGO141217NVA"), std::string("AAAA620217U54"), n_ + "A" + n_ + "140114GY4"}) {
        ASSERT_TRUE(es_rfc(rfc)) << rfc;
        // Byte offsets where each character starts.
        std::vector<std::size_t> inicios;
        for (std::size_t i = 0; i < rfc.size(); i += rfc.compare(i, 2, n_) == 0 ? 2 : 1) inicios.push_back(i);
        inicios.push_back(rfc.size());
        const std::size_t n = inicios.size() - 1;
        std::vector<std::string> danados;
        auto cambiar = [&](std::size_t k, const std::string& por) {
            danados.push_back(rfc.substr(0, inicios[k]) + por + rfc.substr(inicios[k + 1]));
        };
        cambiar(0, "\"");
        cambiar(n - 1, "\"");
        for (std::size_t k = 1; k + 1 < n; ++k) cambiar(k, "\"\"");
        for (const auto& danado : danados)
            for (const std::string nombre : {"\"ACME, S.A. DE C.V.\"", "ACME SA DE CV"}) {
                const std::string linea = "2," + danado + "," + nombre + ",Definitivo,2021";
                const std::string texto = enc + linea + "\r\n3,CCC010101CCC,TRES,Definitivo,2022\r\n";
                const auto e = buscar_encabezado(texto);
                ASSERT_TRUE(e);
                LectorFilas l(texto, *e);
                FilaLista f;
                std::vector<std::string> leidas;
                while (l.siguiente(f)) leidas.push_back(f.rfc);
                EXPECT_EQ(leidas, std::vector<std::string>{"AAA010101AAA"}) << linea;
                const auto linea_nombrada = l.linea_dudosa() ? l.linea_dudosa() : l.linea_sin_rfc();
                // A quote left open runs over the lines after it: named where it opens.
                const auto abierta = l.linea_comilla_abierta();
                EXPECT_EQ(abierta ? abierta : linea_nombrada, std::optional<std::size_t>(3)) << linea;
                ++probadas;
            }
    }
    EXPECT_EQ(probadas, 2 * (12 + 13 + 12));
}

// A quote opened in a title line or in the header swallows the lines after it, which may be the
// header or the first records: the text is not read at all.
TEST(Filas, ComillaAbiertaEnLosTitulosOElEncabezado) {
    const std::string datos = "1,AAA080808HL8,\"ASESORES, S.A.\",Sentencia Favorable,2018\r\n"
                              "2,AAA091014835,\"AQUAERIS, S.C.\",Desvirtuado,2017\r\n";
    struct Caso {
        const char* nombre;
        std::string texto;
        bool con_encabezado;  // whether the header is still found
        std::size_t linea;
    } casos[] = {
        {"encabezado que acaba en coma y comilla", "No,RFC,Nombre,Situacion,Fecha,\"\r\n" + datos, true, 1},
        {"tras dos titulos", "Informaci\xC3\xB3n,,\r\nListado,,\r\nNo,RFC,Nombre,Situacion,Fecha,\"\r\n" + datos, true, 3},
        {"sin otra comilla en el archivo", "Titulo\r\nNo,RFC,Nombre,Situacion,Fecha,\"\r\n1,AAA080808HL8,X,Y,Z\r\n", true, 2},
        {"titulo que se traga el encabezado", "\"Listado completo,,\r\nNo,RFC,Nombre,Situacion,Fecha\r\n" + datos, false, 1},
        {"con barras", "Titulo|\"\r\nRFC|SUPUESTO\r\nAAA080808HL8|\"Firme\"\r\n", false, 1},
    };
    for (const auto& c : casos) {
        const auto e = buscar_encabezado(c.texto);
        EXPECT_EQ(linea_comilla_abierta(c.texto), c.linea) << c.nombre;
        ASSERT_EQ(e.has_value(), c.con_encabezado) << c.nombre;
        if (!e) continue;
        ASSERT_TRUE(e->comilla_abierta) << c.nombre;
        LectorFilas l(c.texto, *e);
        FilaLista f;
        EXPECT_FALSE(l.siguiente(f)) << c.nombre;
        EXPECT_EQ(l.linea_comilla_abierta(), c.linea) << c.nombre;
    }
    // A stray quote in the header that is not left open hides a title (the status column would be
    // lost for every row): the header is refused as any line that does not split cleanly.
    for (const std::string& texto : std::vector<std::string>{
             "Titulo\r\nNo,RFC,Nombre,Situa\"ci\xC3\xB3n,Fecha\r\n" + datos,
             "Titulo\r\nNo,RFC,Nombre,\"Situacion\" del contribuyente,Fecha\r\n" + datos}) {
        const auto e = buscar_encabezado(texto);
        ASSERT_TRUE(e) << texto;
        EXPECT_FALSE(e->comilla_abierta) << texto;
        LectorFilas l(texto, *e);
        FilaLista f;
        EXPECT_FALSE(l.siguiente(f)) << texto;
        EXPECT_EQ(l.linea_dudosa(), 2u) << texto;
    }
    // Titles quoted cleanly are read as any cell.
    {
        const std::string texto = "Titulo\r\n\"No\",\"RFC\",\"Nombre\",\"Situacion\" ,Fecha\r\n" + datos;
        const auto e = buscar_encabezado(texto);
        ASSERT_TRUE(e);
        LectorFilas l(texto, *e);
        FilaLista f;
        ASSERT_TRUE(l.siguiente(f));
        EXPECT_EQ(f.situacion, "Sentencia Favorable");
    }
    // A value that really spans lines in the titles leaves nothing open.
    const std::string bien = "\"Listado\r\ncompleto\",,\r\nNo,RFC,Nombre,Situacion,Fecha\r\n" + datos;
    const auto e = buscar_encabezado(bien);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->comilla_abierta);
    EXPECT_FALSE(linea_comilla_abierta(bien));
}

TEST(Windows1252, CadaByteEsUnCaracter) {
    EXPECT_EQ(decodificar_windows_1252("Situaci\xF3n \xD1" "A\xD1 \x80 \x81 \x9F \xFF"),
              "Situaci\xC3\xB3n \xC3\x91" "A\xC3\x91 \xE2\x82\xAC \xC2\x81 \xC5\xB8 \xC3\xBF");
    // Valid UTF-8 passes unchanged, even when it could also be read as windows-1252.
    EXPECT_EQ(texto_utf8_o_windows_1252("Situaci\xC3\xB3n"), "Situaci\xC3\xB3n");
    EXPECT_EQ(texto_utf8_o_windows_1252("Situaci\xF3n"), "Situaci\xC3\xB3n");
    std::string todos;
    for (int b = 0; b < 256; ++b) todos.push_back(static_cast<char>(b));
    const std::string t = decodificar_windows_1252(todos);
    EXPECT_TRUE(es_utf8_valido(t));
    EXPECT_EQ(contar_caracteres(t), 256u);
}

TEST(Texto, MayusculasYTitulos) {
    std::string s;
    a_mayusculas("a\xC3\xB1o&\xC3\xA9", s);
    EXPECT_EQ(s, "A\xC3\x91O&\xC3\x89");
    EXPECT_EQ(plegar_titulo("Situaci\xC3\xB3n \xC3\x91u\xC3\xB1o \xC3\xBC"), "SITUACION NUNO U");
    EXPECT_EQ(recortar("\xE2\x80\x83 x y\xC2\xA0\r\n"), "x y");
    // A stray byte is neither white space nor lost.
    EXPECT_EQ(recortar(" \xA0x\xA0 "), "\xA0x\xA0");
}

}  // namespace
