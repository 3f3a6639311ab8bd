// Reading SAT answers: attribute and element searches, excerpts, trimming, status phrases.
#include <gtest/gtest.h>

#include "sat/respuesta_sat.h"
#include "sat/transporte.h"

using namespace corvan::sat;

// A name matches only as a whole word: the accepted cases have a space or a tab right before it. A
// longer name that ends in the same letters is passed over and the search goes on, whichever of
// the two comes first.
TEST(BuscarAtributo, NombreCompletoSolamente) {
    // A longer attribute ending in the same letters comes first: it must not answer.
    const std::string r =
        R"(<r CodigoEstadoSolicitud="5000" EstadoSolicitud="3" CodEstatus="5000"/>)";
    EXPECT_EQ(buscar_atributo(r, "EstadoSolicitud"), "3");
    EXPECT_EQ(buscar_atributo(R"(<r EstadoSolicitud="3" CodigoEstadoSolicitud="5000"/>)", "EstadoSolicitud"), "3");
    EXPECT_EQ(buscar_atributo(R"(<r CodigoEstadoSolicitud="5000"/>)", "EstadoSolicitud"), std::nullopt);
    EXPECT_EQ(buscar_atributo(R"(EstadoSolicitud="3")", "EstadoSolicitud"), std::nullopt);  // nothing before it
    EXPECT_EQ(buscar_atributo("<r\n\tEstadoSolicitud=\"4\"/>", "EstadoSolicitud"), "4");
    // A namespace prefix spoils the match just as extra letters do: h:CodEstatus is skipped and
    // the plain attribute answers 2.
    EXPECT_EQ(buscar_atributo(R"(<r h:CodEstatus="1" CodEstatus="2"/>)", "CodEstatus"), "2");
}

// The form accepted is the name, the equals sign and a double quote with nothing between them,
// closed by another double quote. The value comes back raw, with entities and whitespace kept, and
// an empty value stays apart from no match.
TEST(BuscarAtributo, ValoresComoEstanEscritos) {
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> casos = {
        {R"(<r Mensaje="A &amp; B"/>)", "Mensaje", "A &amp; B"},
        {R"(<r Mensaje=""/>)", "Mensaje", ""},
        {R"(<r Mensaje="sin cierre)", "Mensaje", std::nullopt},
        {R"(<r Mensaje='simple'/>)", "Mensaje", std::nullopt},
        {R"(<r Mensaje = "espacios"/>)", "Mensaje", std::nullopt},
        {R"(<r mensaje="minúsculas"/>)", "Mensaje", std::nullopt},
        {"<r Mensaje=\" con espacios \n\"/>", "Mensaje", " con espacios \n"},
        // The search is over text, not XML: a match inside a comment counts.
        {R"(<!-- CodEstatus="300" --><r CodEstatus="5000"/>)", "CodEstatus", "300"},
    };
    for (const auto& [r, nombre, esperado] : casos) EXPECT_EQ(buscar_atributo(r, nombre), esperado) << r;
}

TEST(BuscarElemento, SoloLaFormaSimple) {
    const std::vector<std::tuple<std::string, std::optional<std::string>>> casos = {
        {"<Paquete>U</Paquete>", "U"},
        {"<Paquete></Paquete>", ""},
        {"<Paquete>\n  UEsD \n</Paquete>", "\n  UEsD \n"},
        {"<des:Paquete>U</des:Paquete>", std::nullopt},
        {R"(<Paquete xmlns="x">U</Paquete>)", std::nullopt},
        {"<Paquete>U", std::nullopt},
        {"<Paquete/>", std::nullopt},
        {"<Paquete>a</Paquete><Paquete>b</Paquete>", "a"},
    };
    for (const auto& [r, esperado] : casos) {
        // The conversion makes both sides optional strings, so an element found but empty ("") is
        // still told from an absent one (nullopt).
        auto v = buscar_elemento(r, "Paquete");
        EXPECT_EQ(v ? std::optional<std::string>(*v) : std::nullopt, esperado) << r;
    }
    EXPECT_EQ(buscar_elemento(R"(<faultstring xml:lang="en-US">x</faultstring>)", "faultstring"), std::nullopt);
}

TEST(TextoEntreEtiquetas, RecortaEspaciosUnicode) {
    EXPECT_EQ(texto_entre_etiquetas("<AutenticaResult>   tok\n</AutenticaResult>", "AutenticaResult"), "tok");
    // No-break space, ideographic space and paragraph separator count as white space at the ends;
    // the spaces inside the token stay.
    EXPECT_EQ(texto_entre_etiquetas("<AutenticaResult>\u00A0\u3000t o k\u2029</AutenticaResult>", "AutenticaResult"),
              "t o k");
    EXPECT_EQ(texto_entre_etiquetas("<AutenticaResult></AutenticaResult>", "AutenticaResult"), "");
    EXPECT_EQ(texto_entre_etiquetas("<AutenticaResult> \n </AutenticaResult>", "AutenticaResult"), "");
    EXPECT_EQ(texto_entre_etiquetas("<AutenticaResult/>", "AutenticaResult"), std::nullopt);
    // A zero width space is not White_Space.
    EXPECT_EQ(texto_entre_etiquetas("<A>\xE2\x80\x8B" "x</A>", "A"), "\xE2\x80\x8B" "x");
}

// The limit counts bytes, and a cut that lands inside a character moves back, so the result may be
// shorter than asked but does not end in half a character.
TEST(RecortarRespuesta, CortaEnLimiteDeCaracter) {
    std::string t(599, 'a');
    t += "é";  // bytes 599 and 600
    t += std::string(99, 'b');
    ASSERT_EQ(t.size(), 700u);
    EXPECT_EQ(recortar_respuesta(t, 600), std::string(599, 'a'));
    EXPECT_EQ(recortar_respuesta(t, 601).size(), 601u);
    EXPECT_EQ(recortar_respuesta(std::string(600, 'x'), 600).size(), 600u);
    EXPECT_EQ(recortar_respuesta("", 120), "");
    const std::string emoji = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
    // Each emoji takes 4 bytes: 7 hold one whole and three bytes of the next, so 4 remain; 3 hold
    // none, so nothing remains.
    EXPECT_EQ(recortar_respuesta(emoji, 7), "\xF0\x9F\x98\x80");
    EXPECT_EQ(recortar_respuesta(emoji, 3), "");
}

TEST(EstadoHttp, FrasesEstandar) {
    EXPECT_EQ(estado_http_con_frase(200), "200 OK");
    EXPECT_EQ(estado_http_con_frase(405), "405 Method Not Allowed");
    EXPECT_EQ(estado_http_con_frase(500), "500 Internal Server Error");
    EXPECT_EQ(estado_http_con_frase(599), "599 <unknown status code>");
}
