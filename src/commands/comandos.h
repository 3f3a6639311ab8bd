// The command wrappers, one per command, grouped by family. Each reads its arguments, runs its
// body and answers the call exactly once.
#pragma once

#include "llamada.h"

namespace corvan::comandos {

// config
void get_config(Llamada& l);
void set_config(Llamada& l);
void get_all_config(Llamada& l);
void get_app_info(Llamada& l);
void respaldar_db(Llamada& l);
void abrir_directorio(Llamada& l);
void obtener_ruta_cfdis(Llamada& l);

// años disponibles
void obtener_anios_disponibles(Llamada& l);

// cfdi_db, nomina
void parsear_xml(Llamada& l);
void parsear_directorio(Llamada& l);
void guardar_cfdis(Llamada& l);
void reimportar_directorio(Llamada& l);
void obtener_cfdis(Llamada& l);
void obtener_cfdi_detalle(Llamada& l);
void obtener_nomina(Llamada& l);

// auth, descarga
void validar_fiel(Llamada& l);
void inspeccionar_key(Llamada& l);
void guardar_solicitud(Llamada& l);
void actualizar_solicitud(Llamada& l);
void obtener_solicitud_pendiente(Llamada& l);
void obtener_historial_solicitudes(Llamada& l);
void probar_conexion_sat(Llamada& l);
void obtener_token_sat(Llamada& l);
void solicitar_descarga(Llamada& l);
void verificar_solicitud(Llamada& l);
void descargar_paquete(Llamada& l);

// reportes, exportar, conciliacion, diot
void obtener_reporte_iva(Llamada& l);
void obtener_conceptos_detalle(Llamada& l);
void obtener_impuestos_detalle(Llamada& l);
void obtener_nomina_desglosada(Llamada& l);
void exportar_libro(Llamada& l);
// Whether an export of the export screen would have something to write, asked before its dialog.
void comprobar_exportacion(Llamada& l);
void guardar_libro(Llamada& l);
void obtener_canceladas(Llamada& l);
void obtener_conciliacion_ppd(Llamada& l);
void obtener_diot(Llamada& l);
void generar_txt_diot(Llamada& l);

// listas
void importar_lista_negra(Llamada& l);
void descargar_lista_sat(Llamada& l);
void obtener_stats_listas(Llamada& l);
void obtener_alertas_cfdis(Llamada& l);
void verificar_rfcs(Llamada& l);

}  // namespace corvan::comandos
