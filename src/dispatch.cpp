/*
 * Routes each call to the function registered for its command name. invoke_handler looks the name
 * up in a constant table and, as the entry's flag says, runs the command on the caller's thread or
 * hands it to the application's pool. Both ways end in ejecutar_protegido, which turns an
 * exception from the command into an error answer. A task takes the call by move; an inline
 * command only borrows it.
 */
#include <array>
#include <cstdio>
#include <exception>

#include "commands/comandos.h"
#include "llamada.h"

namespace corvan {

namespace {

namespace c = comandos;

// The command table: exact names, whether the command runs as a task.
constexpr EntradaComando TABLA[] = {
    // config
    {"get_config", c::get_config, false},
    {"set_config", c::set_config, false},
    {"get_all_config", c::get_all_config, false},
    {"get_app_info", c::get_app_info, false},
    {"respaldar_db", c::respaldar_db, false},
    {"abrir_directorio", c::abrir_directorio, false},
    {"obtener_ruta_cfdis", c::obtener_ruta_cfdis, false},
    {"obtener_anios_disponibles", c::obtener_anios_disponibles, false},
    // cfdi_db, nomina
    {"parsear_xml", c::parsear_xml, false},
    {"parsear_directorio", c::parsear_directorio, false},
    {"guardar_cfdis", c::guardar_cfdis, false},
    {"reimportar_directorio", c::reimportar_directorio, false},
    {"obtener_cfdis", c::obtener_cfdis, false},
    {"obtener_cfdi_detalle", c::obtener_cfdi_detalle, false},
    {"obtener_nomina", c::obtener_nomina, false},
    // auth, descarga
    {"validar_fiel", c::validar_fiel, true},
    {"inspeccionar_key", c::inspeccionar_key, false},
    {"guardar_solicitud", c::guardar_solicitud, false},
    {"actualizar_solicitud", c::actualizar_solicitud, false},
    {"obtener_solicitud_pendiente", c::obtener_solicitud_pendiente, false},
    {"obtener_historial_solicitudes", c::obtener_historial_solicitudes, false},
    {"probar_conexion_sat", c::probar_conexion_sat, true},
    {"obtener_token_sat", c::obtener_token_sat, true},
    {"solicitar_descarga", c::solicitar_descarga, true},
    {"verificar_solicitud", c::verificar_solicitud, true},
    {"descargar_paquete", c::descargar_paquete, true},
    // reportes, exportar, conciliacion, diot
    {"obtener_reporte_iva", c::obtener_reporte_iva, false},
    {"obtener_conceptos_detalle", c::obtener_conceptos_detalle, false},
    {"obtener_impuestos_detalle", c::obtener_impuestos_detalle, false},
    {"obtener_nomina_desglosada", c::obtener_nomina_desglosada, false},
    // Workbooks take seconds at volume: they run beside the other commands, not in their line.
    {"exportar_libro", c::exportar_libro, true},
    {"comprobar_exportacion", c::comprobar_exportacion, true},
    {"guardar_libro", c::guardar_libro, true},
    {"obtener_canceladas", c::obtener_canceladas, false},
    {"obtener_conciliacion_ppd", c::obtener_conciliacion_ppd, false},
    {"obtener_diot", c::obtener_diot, false},
    {"generar_txt_diot", c::generar_txt_diot, false},
    // listas
    {"importar_lista_negra", c::importar_lista_negra, false},
    {"descargar_lista_sat", c::descargar_lista_sat, true},
    {"obtener_stats_listas", c::obtener_stats_listas, false},
    {"obtener_alertas_cfdis", c::obtener_alertas_cfdis, false},
    {"verificar_rfcs", c::verificar_rfcs, false},
};

// Compares the whole name, case included, so a prefix finds nothing. The result points into TABLA,
// which lasts as long as the program, so it stays valid after the call that held the name is moved
// away.
const EntradaComando* buscar(std::string_view nombre) {
    for (const auto& e : TABLA)
        if (e.nombre.size() == nombre.size() && e.nombre == nombre) return &e;
    return nullptr;
}

}  // namespace

// A body that throws still answers its call; if it held the db lock, the lock is now poisoned.
void ejecutar_protegido(Llamada& l, ManejadorComando m) {
    // Control goes on past this block after a normal return and after either catch, so the final
    // responder_error runs then too; the code relies on an answer after the first having no
    // effect.
    try {
        m(l);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[comando] %s falló: %s\n", l.peticion.comando.c_str(), e.what());
        responder_error(l, e.what());
    } catch (...) {
        std::fprintf(stderr, "[comando] %s falló\n", l.peticion.comando.c_str());
        responder_error(l, "error interno en el comando " + l.peticion.comando);
    }
    // Every wrapper answers; should one ever not, the page must not wait forever.
    responder_error(l, "el comando " + l.peticion.comando + " terminó sin respuesta");
}

void responder_en_tarea(Llamada&& l, ManejadorComando tarea) {
    // Read before the move below, which may leave l.peticion without its values.
    Aplicacion* app = l.peticion.app;
    auto unidad = [llamada = std::move(l), tarea]() mutable { ejecutar_protegido(llamada, tarea); };
    if (app) {
        app->pool().lanzar(std::move(unidad));
    } else {
        // With no application there is no pool: the task runs here and the caller waits for it.
        unidad();
    }
}

bool invoke_handler(Llamada&& l) {
    const EntradaComando* e = buscar(l.peticion.comando);
    // An unknown name is not answered here, and l has not been moved from, so the caller still
    // holds the call.
    if (!e) return false;
    if (e->tarea) {
        responder_en_tarea(std::move(l), e->manejador);
    } else {
        ejecutar_protegido(l, e->manejador);
    }
    // True means the name was found, not that the command succeeded: a task may still be running,
    // and a failure travels in the answer.
    return true;
}

}  // namespace corvan
