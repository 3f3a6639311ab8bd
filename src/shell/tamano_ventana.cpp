/*
 * Fits a wanted window size to the work area, each direction on its own.
 */
#include "shell/tamano_ventana.h"

#include <algorithm>

namespace corvan::shell {

namespace {

int ajustar(int deseado, int area, int minimo) {
    const int cabe = area > 0 ? std::min(deseado, area) : deseado;
    // The minimum is applied last, so it wins over the area: wanted 1200, area 800, minimum 900
    // gives 900.
    return std::max(cabe, minimo);
}

}  // namespace

Tamano cabe_en_area(Tamano deseado, Tamano minimo, int ancho_area, int alto_area) {
    return {ajustar(deseado.ancho, ancho_area, minimo.ancho), ajustar(deseado.alto, alto_area, minimo.alto)};
}

Tamano tamano_inicial(const ConfigVentana& cv, int ancho_area, int alto_area) {
    return cabe_en_area({cv.ancho, cv.alto}, {cv.ancho_min, cv.alto_min}, ancho_area, alto_area);
}

}  // namespace corvan::shell
