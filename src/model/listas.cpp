#include "model/listas.h"

namespace corvan {

void StatsLista::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "tipo", tipo);
    campo(w, "total", total);
    campo(w, "fecha_actualizacion", fecha_actualizacion);
    w.cerrar_objeto();
}

void AlertaCfdi::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "uuid", uuid);
    campo(w, "fecha", fecha);
    campo(w, "tipo_cfdi", tipo_cfdi);
    campo(w, "rfc_emisor", rfc_emisor);
    campo(w, "nombre_emisor", nombre_emisor);
    campo(w, "rfc_receptor", rfc_receptor);
    campo(w, "nombre_receptor", nombre_receptor);
    campo(w, "total", total);
    campo(w, "alerta_emisor", alerta_emisor);
    campo(w, "alerta_receptor", alerta_receptor);
    campo(w, "sit_emisor", sit_emisor);
    campo(w, "sit_receptor", sit_receptor);
    w.cerrar_objeto();
}

void RfcEnLista::serialize(EscritorJson& w) const {
    w.abrir_lista();
    escribir(w, rfc);
    escribir(w, tipo);
    escribir(w, situacion);
    w.cerrar_lista();
}

}  // namespace corvan
