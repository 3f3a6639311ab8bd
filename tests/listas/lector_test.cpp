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
        {"longitudes 9 a 14", "RFC\nABC010101\nABC0101019Z\nABCD010101AB9\nABCDE010101AB9\n",
         {{"ABC0101019Z", "", ""}, {"ABCD010101AB9", "", ""}}},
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
        {"encabezado repetido y titulos", "RFC,Situacion\nAAA010101AAA,a\nRFC,Situacion\nTotal de registros: 1\n",
         {{"AAA010101AAA", "a", ""}}},
        {"situacion tal cual, recortada", "RFC,Situacion\n  AAA010101AAA  ,  sentencia Favorable \n",
         {{"AAA010101AAA", "sentencia Favorable", ""}}},
        {"repetido dos veces", "RFC,Situacion\nAAA010101AAA,a\nAAA010101AAA,b\n",
         {{"AAA010101AAA", "a", ""}, {"AAA010101AAA", "b", ""}}},
        {"barra dentro de un nombre en archivo con comas", "RFC,Nombre,Situacion\nAAA010101AAA,\"A|B\",Presunto\n",
         {{"AAA010101AAA", "Presunto", ""}}},
    };
    for (const auto& c : casos) EXPECT_EQ(filas(c.texto), c.esperado) << c.nombre;
}

// Lines that do not split cleanly: a stray quote, more cells than the header. Each is stored with
// what it says when every clean reading of it agrees, skipped when no reading shows an RFC, and
// otherwise stops the reading at its line, which is named.
TEST(Filas, LineasQueNoSePartenLimpiamente) {
    const std::string enc = "No,RFC,Nombre,Situacion,Fecha\n";
    const std::string antes = "1,AAA010101AAA,\"UNO, S.A.\",Presunto,2019\n";
    const std::vector<std::string> previa = {"AAA010101AAA", "Presunto", "2019"};
    struct Caso {
        const char* nombre;
        std::string linea;
        std::vector<std::string> fila;  // empty: the line is not stored
        bool dudosa;                     // reading stops at the line (line 3)
    } casos[] = {
        {"comilla suelta ante el rfc", "101,\"AAM130118JYA,\"ARQUITECTOS MOAL, S.A. DE C.V. \",Definitivo,2020",
         {"AAM130118JYA", "Definitivo", "2020"}, false},
        {"apodo entre comillas en un nombre citado", "2,BBB010101BBB,\"ACME \"LA BUENA\", S.A.\",Presunto,2021",
         {"BBB010101BBB", "Presunto", "2021"}, false},
        {"comillas a media celda", "2,BBB010101BBB,ACME \"LA BUENA\" SA,Presunto,2021",
         {"BBB010101BBB", "Presunto", "2021"}, false},
        {"comilla pegada al rfc", "2,BBB010101BB\",ACME,Presunto,2021", {"BBB010101BB", "Presunto", "2021"}, false},
        {"texto tras la comilla final", "2,\"BBB010101BBB\" ,\"ACME\" SA,Presunto,2021",
         {"BBB010101BBB", "Presunto", "2021"}, false},
        {"delimitador de mas al final", "2,BBB010101BBB,ACME,Presunto,2021,", {}, true},
        {"linea corta con comilla suelta", "2,\"BBB010101BBB\"x,ACME", {"BBB010101BBBX", "", ""}, false},
        {"coma sin comillas en el nombre", "2,BBB010101BBB,ACME, S.A.,Presunto,2021", {}, true},
        {"celda de mas al final", "2,BBB010101BBB,ACME,Presunto,2021,x", {}, true},
        // Without its last quote the status holds a comma; without its first, the date begins with one.
        {"comillas que admiten dos lecturas", "2,BBB010101BBB,ACME,\"Presunto,\",2021\"", {}, true},
        {"nota sin rfc con comillas", "\"Nota\" del SAT, ver aviso", {}, false},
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
        if (!c.dudosa) esperadas.push_back({"CCC010101CCC", "Definitivo", "2022"});
        EXPECT_EQ(leidas, esperadas) << c.nombre;
        EXPECT_EQ(l.linea_dudosa(), c.dudosa ? std::optional<std::size_t>(3) : std::nullopt) << c.nombre;
        EXPECT_FALSE(l.linea_comilla_abierta()) << c.nombre;
    }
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
