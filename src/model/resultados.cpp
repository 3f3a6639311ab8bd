/*
 * Turns the result records into JSON. Each serialize opens an object on the caller's writer,
 * passes fields to campo one by one and closes the object, so the calls must stay balanced for the
 * writer to go on with what encloses it. The records are only read, and the keys are literals kept
 * apart from the member names.
 */
#include "model/resultados.h"

namespace corvan {

void FielInfo::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "rfc", rfc);
    // An optional goes to campo as it is; the absent case is not decided here.
    campo(w, "rfc_representante", rfc_representante);
    campo(w, "nombre", nombre);
    campo(w, "tipo", tipo);
    campo(w, "vigente", vigente);
    campo(w, "fecha_vencimiento", fecha_vencimiento);
    w.cerrar_objeto();
}

void TokenSat::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "token", token);
    campo(w, "expira", expira);
    w.cerrar_objeto();
}

void SolicitudResult::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "id_solicitud", id_solicitud);
    campo(w, "estado", estado);
    campo(w, "mensaje", mensaje);
    w.cerrar_objeto();
}

void VerificacionResult::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "id_solicitud", id_solicitud);
    campo(w, "estado", estado);
    campo(w, "cod_estado_sol", cod_estado_sol);
    campo(w, "mensaje", mensaje);
    campo(w, "numero_cfdis", numero_cfdis);
    campo(w, "total_paquetes", total_paquetes);
    // The list is passed whole under one key. Its length is not compared with total_paquetes,
    // written just before it.
    campo(w, "paquetes", paquetes);
    campo(w, "sat_raw", sat_raw);
    w.cerrar_objeto();
}

void PaqueteResult::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "id_paquete", id_paquete);
    campo(w, "xmls_count", xmls_count);
    campo(w, "bytes", bytes);
    w.cerrar_objeto();
}

void AppInfo::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    // The path goes out as stored, followed by the size under a key that carries its unit.
    campo(w, "db_path", db_path);
    campo(w, "db_size_kb", db_size_kb);
    campo(w, "total_cfdis", total_cfdis);
    campo(w, "total_nomina", total_nomina);
    campo(w, "total_listas", total_listas);
    w.cerrar_objeto();
}

void SolicitudDescarga::serialize(EscritorJson& w) const {
    w.abrir_objeto();
    campo(w, "id", id);
    campo(w, "rfc", rfc);
    campo(w, "tipo", tipo);
    campo(w, "fecha_inicio", fecha_inicio);
    campo(w, "fecha_fin", fecha_fin);
    campo(w, "estado", estado);
    campo(w, "total_paquetes", total_paquetes);
    campo(w, "paquetes_descargados", paquetes_descargados);
    campo(w, "xmls_procesados", xmls_procesados);
    campo(w, "destino_dir", destino_dir);
    campo(w, "created_at", created_at);
    w.cerrar_objeto();
}

}  // namespace corvan
