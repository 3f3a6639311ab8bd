/*
 * When the guard goes out of scope, borrar_texto receives the stored strings themselves by
 * reference; absent or non-string values are skipped.
 */
#include "commands/argumentos_sat.h"

#include "sat/secreto.h"

namespace corvan::comandos {

BorrarSecretosDeArgs::~BorrarSecretosDeArgs() {
    auto& args = l_.peticion.args;
    if (!args || !args->is_object()) return;
    for (const char* clave : {"password", "token"}) {
        auto it = args->find(clave);
        if (it != args->end() && it->is_string()) sat::borrar_texto(it->get_ref<std::string&>());
    }
}

}  // namespace corvan::comandos
