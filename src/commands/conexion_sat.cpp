// The SAT connection test: can this computer reach the authentication service at all?
#include "commands/comandos.h"
#include "sat/transporte.h"

namespace corvan::comandos {

namespace {

// In seconds. The timeout message below spells the number out as 15, so the two have to change
// together.
constexpr long SEGUNDOS_PRUEBA = 15;

Res<std::string> cuerpo_probar_conexion_sat() {
    auto r = sat::consultar_estado_http(sat::direccion_servicio(sat::HOST_AUTENTICACION, sat::RUTA_AUTENTICACION),
                                        SEGUNDOS_PRUEBA);
    // The status is only quoted, not judged: whichever one the call hands back counts as a
    // connection, because a reply shows that the service was reached.
    if (r) return "Conexión exitosa. HTTP " + sat::estado_http_con_frase(*r);
    switch (r.error().clase) {
        case sat::ClaseFalloHttp::Cliente: return fallo("Error creando cliente HTTP: " + r.error().texto);
        case sat::ClaseFalloHttp::Tiempo: return fallo("Timeout — el servidor no respondió en 15 segundos");
        case sat::ClaseFalloHttp::Conexion: return fallo("Error de conexión TCP: " + r.error().texto);
        case sat::ClaseFalloHttp::Peticion: return fallo("Error en la petición: " + r.error().texto);
        // Leaves the switch for the general message after it, which also gives the function a
        // return for a class without a case.
        case sat::ClaseFalloHttp::Otro: break;
    }
    return fallo("Error desconocido: " + r.error().texto);
}

}  // namespace

void probar_conexion_sat(Llamada& l) { responder(l, cuerpo_probar_conexion_sat()); }

}  // namespace corvan::comandos
