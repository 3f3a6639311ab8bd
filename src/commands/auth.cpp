// e.firma commands: validation with its summary, and the key-file diagnostic.
#include "commands/comandos.h"
#include "model/resultados.h"
#include "sat/archivo.h"
#include "sat/fiel.h"
#include "sat/llave.h"
#include "sat/secreto.h"

namespace corvan::comandos {

namespace {

// The password also sits in the call's parsed arguments; wipe it there once it has been read so
// it does not outlive the call in the request either.
void borrar_password_de_args(Llamada& l) {
    if (!l.peticion.args || !l.peticion.args->is_object()) return;
    auto it = l.peticion.args->find("password");
    if (it != l.peticion.args->end() && it->is_string()) sat::borrar_texto(it->get_ref<std::string&>());
}

Res<std::string> cuerpo_inspeccionar_key(const std::string& key_path) {
    auto bytes = sat::leer_archivo(key_path);
    if (!bytes) return fallo(bytes.error());
    return sat::inspeccionar_llave(*bytes);
}

}  // namespace

void validar_fiel(Llamada& l) {
    CORVAN_LEER(cer_path, leer_arg_ruta(l.peticion, "cerPath"));
    CORVAN_LEER(key_path, leer_arg_ruta(l.peticion, "keyPath"));
    auto password_res = leer_arg_texto(l.peticion, "password");
    borrar_password_de_args(l);
    if (!password_res) {
        responder_error(l, password_res.error());
        return;
    }
    const sat::TextoSecreto password(*password_res);
    responder(l, sat::cargar_fiel(cer_path, key_path, password.vista()));
}

void inspeccionar_key(Llamada& l) {
    CORVAN_LEER(key_path, leer_arg_ruta(l.peticion, "keyPath"));
    responder(l, cuerpo_inspeccionar_key(key_path));
}

}  // namespace corvan::comandos
