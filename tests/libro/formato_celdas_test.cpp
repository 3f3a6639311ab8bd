// The cell values the page has always computed: its rounding, its number texts, its dates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "libro/formato_celdas.h"

using namespace corvan::libro;

TEST(AlCentavo, MitadesHaciaArriba) {
    struct Caso {
        double x, esperado;
    } casos[] = {{1.005, 1.0}, {1.015, 1.01}, {0.125, 0.13}, {-0.125, -0.12}, {2.675, 2.68},
                 {100.005, 100.01}, {0.265, 0.27}, {-1.5, -1.5}, {1e20, 1e20}, {0, 0}};
    // The expectations are what the page computes: 1.015 × 100 is 101.49999999999999 in binary.
    for (const auto& c : casos) EXPECT_EQ(al_centavo(c.x), c.esperado) << c.x;
    // Math.round(-0.001 * 100) is -0.
    EXPECT_TRUE(std::signbit(al_centavo(-0.001)));
}

TEST(NumeroComoTexto, ComoJavaScript) {
    struct Caso {
        double x;
        const char* esperado;
    } casos[] = {{0, "0"}, {-0.0, "0"}, {1, "1"}, {-2.5, "-2.5"}, {0.1 + 0.2, "0.30000000000000004"},
                 {90182013.8809999, "90182013.8809999"}, {1e21, "1e+21"}, {123456789012345680000.0, "123456789012345680000"},
                 {1e-6, "0.000001"}, {1e-7, "1e-7"}, {1.5e-10, "1.5e-10"}, {17.2534, "17.2534"}};
    for (const auto& c : casos) EXPECT_EQ(numero_como_texto(c.x), c.esperado) << c.x;
}

TEST(LargoUtf16, ComoLength) {
    EXPECT_EQ(largo_utf16("Tipo_Nómina"), 11u);
    EXPECT_EQ(largo_utf16("€"), 1u);
    EXPECT_EQ(largo_utf16("😀a"), 3u);
    EXPECT_EQ(recortar_utf16("añb", 2), "añ");
    // A character outside the basic plane is never split.
    EXPECT_EQ(recortar_utf16("a😀", 2), "a");
    EXPECT_EQ(recortar_utf16("a😀", 3), "a😀");
}

TEST(FechaDia, ComoLaPagina) {
    ::setenv("TZ", "America/Mexico_City", 1);
    ::tzset();
    struct Caso {
        const char* texto;
        const char* esperado;
    } casos[] = {
        {"", ""},
        {"2024-03-15T10:20:30", "15/03/2024"},
        {"2024-03-15T23:59:59", "15/03/2024"},
        {"2024-03-15 08:00", "15/03/2024"},
        {"2024-03-15T10:20:30.123", "15/03/2024"},
        // A bare date is midnight UTC: the evening before in Mexico City.
        {"2024-03-15", "14/03/2024"},
        {"2024-01-05T00:00:00Z", "04/01/2024"},
        {"2024-01-05T03:00:00+03:00", "04/01/2024"},
        {"2024-01-05T20:00:00-06:00", "05/01/2024"},
        {"2024-02-28T24:00:00", "29/02/2024"},
        {"2024-12-31T24:00", "01/01/2025"},
        // Not a date: as it came.
        {"15/03/2024", "15/03/2024"},
        {"pendiente", "pendiente"},
        {"2024-13-01", "2024-13-01"},
        {"2023-02-29", "2023-02-29"},
        {"2024-03-15T25:00:00", "2024-03-15T25:00:00"},
    };
    for (const auto& c : casos) EXPECT_EQ(fecha_dia(c.texto), c.esperado) << c.texto;
}
