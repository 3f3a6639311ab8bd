/*
 * Checks how a window's first size and a dialog's size are fitted to the work area, through tables
 * of areas and expected sizes. Each side is handled by itself: cut to the area, then raised to the
 * minimum, which wins when the two conflict. The first test reads its sizes from the built
 * configuration, so changing them there means changing its table too.
 */
#include <gtest/gtest.h>

#include "shell/configuracion.h"
#include "shell/tamano_ventana.h"

using namespace corvan::shell;

namespace {

TEST(TamanoVentana, CabeEnElAreaDeTrabajo) {
    const ConfigVentana cv = construir_contexto().ventanas.front();
    struct Caso {
        const char* pantalla;
        int ancho_area, alto_area;
        Tamano esperado;
    };
    // An area side of zero or less leaves that side uncut: 1100 by -1 narrows the width to 1100
    // and keeps the height at 800.
    const Caso casos[] = {
        {"pantalla grande", 1920, 1080, {1280, 800}},
        {"justo del tamaño", 1280, 800, {1280, 800}},
        {"portátil 1366x768", 1366, 768, {1280, 768}},
        {"portátil con panel abajo", 1366, 736, {1280, 736}},
        {"angosta y alta", 1024, 1280, {1024, 800}},
        {"más chica que el mínimo", 800, 480, {900, 600}},
        {"un lado bajo el mínimo", 1600, 560, {1280, 600}},
        {"área desconocida", 0, 0, {1280, 800}},
        {"área desconocida de alto", 1100, -1, {1100, 800}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(tamano_inicial(cv, c.ancho_area, c.alto_area), c.esperado) << c.pantalla;
}

// The file dialogs go by the size GTK gives them from the font and by what their contents need.
TEST(TamanoVentana, DialogoCabeEnElAreaDeTrabajo) {
    const Tamano dialogo{1096, 822}, minimo{547, 427};
    struct Caso {
        const char* pantalla;
        int ancho_area, alto_area;
        Tamano esperado;
    };
    const Caso casos[] = {
        {"pantalla grande", 1920, 1080, {1096, 822}},
        {"1280x800", 1280, 800, {1096, 800}},
        {"portátil 1366x768", 1366, 768, {1096, 768}},
        {"1024x600", 1024, 600, {1024, 600}},
        {"más chica que lo que pide", 500, 400, {547, 427}},
        {"área desconocida", 0, 0, {1096, 822}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(cabe_en_area(dialogo, minimo, c.ancho_area, c.alto_area), c.esperado) << c.pantalla;
}

}  // namespace
