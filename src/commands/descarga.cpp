// The signed exchanges of a mass download: the download request, its verification and the
// download of one package into a folder.
#include "commands/argumentos_sat.h"
#include "commands/comandos.h"
#include "model/resultados.h"
#include "model/solicitud_params.h"
#include "sat/constantes.h"
#include "sat/desempaque.h"
#include "sat/fiel.h"
#include "sat/respuestas_descarga.h"
#include "sat/secreto.h"
#include "sat/solicitudes.h"
#include "sat/transporte.h"

namespace corvan::comandos {

namespace {

// Limits in seconds, one for each exchange. The bodies below hand them to enviar, and the package
// download gets the longest, 120 against 30 for a verification.
constexpr long SEGUNDOS_SOLICITUD = 60;
constexpr long SEGUNDOS_VERIFICACION = 30;
constexpr long SEGUNDOS_DESCARGA = 120;

// The exchanges after authentication pass the client's text on without a prefix.
Res<std::string> enviar(std::string_view host, std::string_view ruta, long segundos, std::string_view accion,
                        std::string_view token, std::string_view sobre,
                        std::size_t limite = sat::LIMITE_RESPUESTA_SAT) {
    // The views and the size limit travel in one aggregate, so the order of its members matters.
    // The strings behind the views belong to the caller and must live until the call returns.
    auto r = sat::enviar_peticion_sat({sat::direccion_servicio(host, ruta), segundos, accion, token, sobre, limite});
    // Only the text of the failure goes on; its class is dropped here, so callers cannot tell a
    // timeout from a refused connection except by the words.
    if (!r) return fallo(r.error().texto);
    // Moved out of the result rather than copied, as the reply to a package download can be large.
    return std::move(*r);
}

// Loads the certificate and key, builds the signed request, sends it and reads the reply. Each
// step returns its own error at once, so nothing is sent unless the request could be built.
Res<SolicitudResult> cuerpo_solicitar_descarga(std::string_view token, const std::string& cer_path,
                                               const std::string& key_path, std::string_view password,
                                               const SolicitudParams& params) {
    auto fiel = sat::cargar_fiel_para_firmar(cer_path, key_path, password);
    if (!fiel) return fallo(fiel.error());
    auto peticion = sat::construir_solicitud_descarga(params, fiel->certificado, fiel->llave);
    if (!peticion) return fallo(peticion.error());
    // The builder returns a pair, the SOAP action first and the envelope second. The action comes
    // from there because it is chosen along with the request, while the other two exchanges have a
    // fixed one.
    auto respuesta = enviar(sat::HOST_AUTENTICACION, sat::RUTA_SOLICITUD, SEGUNDOS_SOLICITUD, peticion->first, token,
                            peticion->second);
    if (!respuesta) return fallo(respuesta.error());
    return sat::leer_respuesta_solicitud(*respuesta);
}

// The key files are loaded again on each call; nothing is kept from the request that produced
// `id_solicitud`.
Res<VerificacionResult> cuerpo_verificar_solicitud(std::string_view token, const std::string& id_solicitud,
                                                   const std::string& cer_path, const std::string& key_path,
                                                   std::string_view password, const std::string& rfc) {
    auto fiel = sat::cargar_fiel_para_firmar(cer_path, key_path, password);
    if (!fiel) return fallo(fiel.error());
    auto sobre = sat::construir_verificacion(id_solicitud, rfc, fiel->certificado, fiel->llave);
    if (!sobre) return fallo(sobre.error());
    // Held in a named string because enviar takes only a view of it.
    const std::string accion =
        std::string(sat::NS_DESCARGA) + "/IVerificaSolicitudDescargaService/VerificaSolicitudDescarga";
    auto respuesta = enviar(sat::HOST_AUTENTICACION, sat::RUTA_VERIFICACION, SEGUNDOS_VERIFICACION, accion, token, *sobre);
    if (!respuesta) return fallo(respuesta.error());
    return sat::leer_respuesta_verificacion(*respuesta, id_solicitud);
}

Res<PaqueteResult> cuerpo_descargar_paquete(std::string_view token, const std::string& id_paquete,
                                            const std::string& cer_path, const std::string& key_path,
                                            std::string_view password, const std::string& rfc,
                                            const std::string& destino_dir) {
    auto fiel = sat::cargar_fiel_para_firmar(cer_path, key_path, password);
    if (!fiel) return fallo(fiel.error());
    auto sobre = sat::construir_peticion_paquete(id_paquete, rfc, fiel->certificado, fiel->llave);
    if (!sobre) return fallo(sobre.error());
    const std::string accion = std::string(sat::NS_DESCARGA) + "/IDescargaMasivaTercerosService/Descargar";
    // Packages come from a host of their own, and their size limit replaces the default that the
    // other two exchanges use.
    auto respuesta = enviar(sat::HOST_DESCARGA, sat::RUTA_DESCARGA, SEGUNDOS_DESCARGA, accion, token, *sobre,
                            sat::LIMITE_RESPUESTA_PAQUETE);
    if (!respuesta) return fallo(respuesta.error());
    // The reply is given up here and must not be read afterwards; from this point the package
    // lives in `zip`.
    auto zip = sat::leer_respuesta_paquete(std::move(*respuesta));
    if (!zip) return fallo(zip.error());
    // The first step that touches the destination folder: a failed exchange or an unreadable reply
    // has already returned by now.
    auto hecho = sat::desempacar_paquete(*zip, destino_dir);
    if (!hecho) return fallo(hecho.error());
    // The size reported is that of the zip itself, not of the files unpacked from it.
    return PaqueteResult{id_paquete, hecho->entradas, zip->size(), std::move(hecho->omitidos)};
}

}  // namespace

void solicitar_descarga(Llamada& l) {
    // Declared before the other locals so that it is destroyed after them, whichever way the
    // function is left.
    BorrarSecretosDeArgs borrar(l);
    CORVAN_LEER(token_texto, leer_arg_texto(l.peticion, "token"));
    const sat::TextoSecreto token(token_texto);
    CORVAN_LEER(cer_path, leer_arg_ruta(l.peticion, "cerPath"));
    CORVAN_LEER(key_path, leer_arg_ruta(l.peticion, "keyPath"));
    CORVAN_LEER(password_texto, leer_arg_texto(l.peticion, "password"));
    const sat::TextoSecreto password(password_texto);
    CORVAN_LEER(params, leer_arg_solicitud_params(l.peticion));
    // The body runs to its end before responder is entered, so the views of the token and password
    // are used while their owners are still alive.
    responder(l, cuerpo_solicitar_descarga(token.vista(), cer_path, key_path, password.vista(), params));
}

void verificar_solicitud(Llamada& l) {
    BorrarSecretosDeArgs borrar(l);
    CORVAN_LEER(token_texto, leer_arg_texto(l.peticion, "token"));
    const sat::TextoSecreto token(token_texto);
    CORVAN_LEER(id_solicitud, leer_arg_texto(l.peticion, "idSolicitud"));
    CORVAN_LEER(cer_path, leer_arg_ruta(l.peticion, "cerPath"));
    CORVAN_LEER(key_path, leer_arg_ruta(l.peticion, "keyPath"));
    CORVAN_LEER(password_texto, leer_arg_texto(l.peticion, "password"));
    const sat::TextoSecreto password(password_texto);
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    responder(l, cuerpo_verificar_solicitud(token.vista(), id_solicitud, cer_path, key_path, password.vista(), rfc));
}

void descargar_paquete(Llamada& l) {
    // First here too, for the same order of destruction as in the other two wrappers.
    BorrarSecretosDeArgs borrar(l);
    CORVAN_LEER(token_texto, leer_arg_texto(l.peticion, "token"));
    const sat::TextoSecreto token(token_texto);
    CORVAN_LEER(id_paquete, leer_arg_texto(l.peticion, "idPaquete"));
    CORVAN_LEER(cer_path, leer_arg_ruta(l.peticion, "cerPath"));
    CORVAN_LEER(key_path, leer_arg_ruta(l.peticion, "keyPath"));
    CORVAN_LEER(password_texto, leer_arg_texto(l.peticion, "password"));
    const sat::TextoSecreto password(password_texto);
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    // Read before any exchange starts, so a bad destination argument is answered without
    // contacting the service.
    CORVAN_LEER(destino_dir, leer_arg_ruta(l.peticion, "destinoDir"));
    responder(l, cuerpo_descargar_paquete(token.vista(), id_paquete, cer_path, key_path, password.vista(), rfc,
                                          destino_dir));
}

}  // namespace corvan::comandos
