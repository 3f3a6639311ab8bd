// The size a window takes on the screen it opens on.
#pragma once

#include "shell/configuracion.h"

namespace corvan::shell {

struct Tamano {
    int ancho = 0, alto = 0;
    bool operator==(const Tamano&) const = default;
};

// `deseado` cut down in each direction to the work area (the monitor less its panels) so the whole
// window, its bottom edge included, is in view; never below `minimo`. A work area that is unknown
// (0 or less in a direction) cuts nothing in that direction.
Tamano cabe_en_area(Tamano deseado, Tamano minimo, int ancho_area, int alto_area);

// The main window's first size: the configured size fitted to the work area, never below the
// window's minimum.
Tamano tamano_inicial(const ConfigVentana& cv, int ancho_area, int alto_area);

}  // namespace corvan::shell
