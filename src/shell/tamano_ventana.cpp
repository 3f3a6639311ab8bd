#include "shell/tamano_ventana.h"

#include <algorithm>

namespace corvan::shell {

namespace {

int ajustar(int configurado, int area, int minimo) {
    const int cabe = area > 0 ? std::min(configurado, area) : configurado;
    return std::max(cabe, minimo);
}

}  // namespace

Tamano tamano_inicial(const ConfigVentana& cv, int ancho_area, int alto_area) {
    return {ajustar(cv.ancho, ancho_area, cv.ancho_min), ajustar(cv.alto, alto_area, cv.alto_min)};
}

}  // namespace corvan::shell
