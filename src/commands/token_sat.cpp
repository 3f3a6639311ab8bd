// Signing in to the SAT with the e.firma for the token every later SAT request carries.
#include <chrono>
#include <cstdio>

#include "commands/argumentos_sat.h"
#include "commands/comandos.h"
#include "model/resultados.h"
#include "sat/autenticacion.h"
#include "sat/constantes.h"
#include "sat/fiel.h"
#include "sat/respuesta_sat.h"
#include "sat/secreto.h"
#include "sat/transporte.h"

namespace corvan::comandos {

namespace {

constexpr long SEGUNDOS_AUTENTICACION = 30;

Res<TokenSat> cuerpo_obtener_token_sat(const std::string& cer_path, const std::string& key_path,
                                       std::string_view password) {
    auto fiel = sat::cargar_fiel_para_firmar(cer_path, key_path, password);
    if (!fiel) return fallo(fiel.error());
    const auto ahora = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    auto peticion = sat::crear_peticion_autentica(fiel->certificado, fiel->llave, ahora);
    if (!peticion) return fallo(peticion.error());
    const std::string accion = std::string(sat::NS_AUTENTICACION) + "/IAutenticacion/Autentica";
    auto respuesta = sat::enviar_peticion_sat({sat::direccion_servicio(sat::HOST_AUTENTICACION, sat::RUTA_AUTENTICACION),
                                               SEGUNDOS_AUTENTICACION, accion, std::nullopt, peticion->sobre});
    if (!respuesta) {
        if (respuesta.error().etapa == sat::EtapaFallo::Envio)
            return fallo("Error de red al conectar con el SAT: " + respuesta.error().texto);
        return fallo(respuesta.error().texto);
    }
    auto token = sat::texto_entre_etiquetas(*respuesta, "AutenticaResult");
    if (!token) return fallo("Token no encontrado. Respuesta SAT: " + std::string(sat::recortar_respuesta(*respuesta, 500)));
    // An empty token would be kept by the page as a valid sign-in for four minutes, and every
    // request in that time would be refused by the SAT with a less telling answer.
    if (token->empty()) return fallo("Token vacío. Respuesta SAT: " + std::string(sat::recortar_respuesta(*respuesta, 500)));
    sat::borrar_texto(*respuesta);
    // The token is a secret: only its length goes to the diagnostic line.
    const std::string linea = "[auth] AutenticaResult recibido (" + std::to_string(token->size()) + " bytes)\n";
    std::fwrite(linea.data(), 1, linea.size(), stderr);
    std::fflush(stderr);
    return TokenSat{std::move(*token), std::move(peticion->expira)};
}

}  // namespace

void obtener_token_sat(Llamada& l) {
    BorrarSecretosDeArgs borrar(l);
    CORVAN_LEER(cer_path, leer_arg_ruta(l.peticion, "cerPath"));
    CORVAN_LEER(key_path, leer_arg_ruta(l.peticion, "keyPath"));
    CORVAN_LEER(password_texto, leer_arg_texto(l.peticion, "password"));
    const sat::TextoSecreto password(password_texto);
    responder(l, cuerpo_obtener_token_sat(cer_path, key_path, password.vista()));
}

}  // namespace corvan::comandos
