/*
 * Writes one list row as a JSON array without keys.
 */
#include "model/listas.h"

namespace corvan {

void RfcEnLista::serialize(EscritorJson& w) const {
    w.abrir_lista();
    // Only position tells these texts apart, so keep their order.
    escribir(w, rfc);
    escribir(w, tipo);
    escribir(w, situacion);
    w.cerrar_lista();
}

}  // namespace corvan
