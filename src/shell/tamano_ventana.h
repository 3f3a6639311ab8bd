// The window's first size on the screen it opens on.
#pragma once

#include "shell/configuracion.h"

namespace corvan::shell {

struct Tamano {
    int ancho = 0, alto = 0;
    bool operator==(const Tamano&) const = default;
};

// The configured size, cut down in each direction to the work area (the monitor less its panels)
// so the whole window, its bottom edge included, opens in view; never below the window's minimum.
// A work area that is unknown (0 or less in a direction) cuts nothing in that direction.
Tamano tamano_inicial(const ConfigVentana& cv, int ancho_area, int alto_area);

}  // namespace corvan::shell
