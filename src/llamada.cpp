/*
 * Delivers each call's reply and reads its arguments. Replies go through entregar_respuesta to the
 * call's Resolutor. Arguments kept as text turn into a parsed value at the first access through
 * valor(), which buscar_arg causes; leer_arg therefore tries the text first. The readers return a
 * value or a finished error text.
 */
#include "llamada.h"

#include "db.h"
#include "ruta.h"
#include <openssl/crypto.h>

namespace corvan {

void Resolutor::entregar(Respuesta r) {
    std::lock_guard l(m_);
    if (!responder_) return;
    auto responder = std::move(responder_);
    // A moved-from std::function may still hold a target; this reset is what makes the test above
    // drop a second reply.
    responder_ = nullptr;
    // Runs with m_ held, so the responder must not call entregar on the same Resolutor.
    responder(std::move(r));
}

Argumentos Argumentos::de_texto(std::string texto) {
    Argumentos a;
    a.texto_ = std::move(texto);
    return a;
}

// Absent arguments become a stored null here and test true from then on, so callers check operator
// bool before dereferencing.
json& Argumentos::valor() const {
    if (!valor_) {
        // Checked valid by whoever kept it; should it not be, the call sees no arguments.
        json v = texto_ ? json::parse(*texto_, nullptr, false) : json();
        valor_ = v.is_discarded() ? json() : std::move(v);
        borrar_texto();
    }
    return *valor_;
}

void Argumentos::borrar_texto() const {
    if (!texto_) return;
    // A plain memset before the release could be optimised away; OPENSSL_cleanse is not.
    if (!texto_->empty()) OPENSSL_cleanse(texto_->data(), texto_->size());
    texto_.reset();
}

void entregar_respuesta(Llamada& l, Respuesta r) { l.resolutor->entregar(std::move(r)); }

void responder_error(Llamada& l, const std::string& texto) {
    // Whatever a command put before it ("CFDI no encontrado: ", "Error al respaldar: "), a damaged
    // database is the one thing the user has to act on.
    entregar_respuesta(l, Respuesta{false, texto_json(texto_base_danada(texto) ? TEXTO_BASE_DANADA : texto)});
}

std::string texto_comando_no_encontrado(std::string_view nombre) {
    return "Command " + std::string(nombre) + " not found";
}

std::string error_args(const Peticion& p, std::string_view clave, const std::string& razon) {
    return "invalid args `" + std::string(clave) + "` for command `" + p.comando + "`: " + razon;
}

Res<std::shared_ptr<EstadoApp>> leer_estado(const Peticion& p) {
    auto e = p.app ? p.app->estado() : nullptr;
    if (!e)
        return fallo("state not managed for field `state` on command `" + p.comando +
                     "`. You must call `.manage()` before using this command");
    return e;
}

// The pointer leads into the value held by p.args and lasts only as long as that value. Arguments
// such as [1] are not an object and end as a missing key.
Res<const json*> buscar_arg(const Peticion& p, std::string_view clave) {
    if (clave.empty())
        return fallo(error_args(p, clave, "command " + p.comando + " has an argument with no name with a non-optional value"));
    if (!p.args)
        return fallo(error_args(p, clave, "command " + p.comando + " expected a value for key " + std::string(clave) +
                                              " but the IPC call used a bytes payload"));
    if (p.args->is_object()) {
        auto it = p.args->find(clave);
        if (it != p.args->end()) return &*it;
    }
    return fallo(error_args(p, clave, "command " + p.comando + " missing required key " + std::string(clave)));
}

Res<std::string> leer_arg_texto(const Peticion& p, std::string_view clave) { return leer_arg<std::string>(p, clave); }
Res<std::vector<std::string>> leer_arg_lista_texto(const Peticion& p, std::string_view clave) {
    return leer_arg<std::vector<std::string>>(p, clave);
}
Res<std::uint32_t> leer_arg_entero(const Peticion& p, std::string_view clave) {
    return leer_arg<std::uint32_t>(p, clave);
}

}  // namespace corvan

namespace corvan {

Res<std::string> leer_arg_ruta(const Peticion& p, std::string_view clave) {
    auto ruta = leer_arg_texto(p, clave);
    // C file calls stop at the first NUL, so "a\0b" would name "a".
    if (ruta && ruta_con_nulo(*ruta)) return fallo(TEXTO_RUTA_CON_NULO);
    return ruta;
}

}  // namespace corvan
