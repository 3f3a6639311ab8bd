#include "shell/puente.h"

#include <cstdio>
#include <exception>

namespace corvan::shell {

Res<Mensaje> leer_mensaje(std::string_view texto) {
    // One pass that checks the whole message and finds its two members; the arguments stay text
    // until a command reads them (a list of thousands of CFDIs never becomes a tree).
    const auto malo = [] { return fallo("the bridge expects the JSON text of an object {cmd, args}"); };
    LectorJson l(texto);
    l.saltar_bom();
    bool vacio = false;
    if (!l.abrir_objeto(vacio)) return malo();
    std::optional<std::string_view> cmd, args;  // a repeated member counts by its last value
    for (bool mas = !vacio; mas;) {
        std::string_view clave;
        std::size_t inicio = 0, fin = 0;
        if (!l.leer_clave(clave)) return malo();
        const bool es_cmd = clave == "cmd", es_args = clave == "args";
        if (!l.saltar_valor(&inicio, &fin) || !l.tras_miembro(mas)) return malo();
        if (es_cmd) cmd = texto.substr(inicio, fin - inicio);
        if (es_args) args = texto.substr(inicio, fin - inicio);
    }
    if (!l.al_final()) return malo();
    std::string nombre;
    if (!cmd || !LectorJson(*cmd).leer(nombre)) return fallo("the bridge message has no command name `cmd`");
    if (!args || *args == "null") return Mensaje{std::move(nombre), Argumentos(json::object())};
    return Mensaje{std::move(nombre), Argumentos::de_texto(std::string(*args))};
}

std::string sobre_respuesta(const Respuesta& r) {
    std::string s = r.exito ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
    s += r.cuerpo.empty() ? "null" : r.cuerpo;
    s += '}';
    return s;
}

std::optional<NombreEnchufe> partir_nombre(std::string_view cmd) {
    const auto punto = cmd.find('.');
    if (punto == std::string_view::npos) return std::nullopt;
    return NombreEnchufe{cmd.substr(0, punto), cmd.substr(punto + 1)};
}

std::string texto_no_permitido(std::string_view cmd, std::string_view ventana) {
    return std::string(cmd) + " not allowed by the permissions of window " + std::string(ventana);
}

Puente::Puente(Aplicacion& app, const TablaPermisos& permisos, std::string ventana)
    : app_(app), permisos_(permisos), ventana_(std::move(ventana)) {}

void Puente::registrar_enchufe(std::string_view enchufe,
                               std::vector<std::pair<std::string, ManejadorEnchufe>> comandos) {
    enchufes_.emplace_back(enchufe);
    for (auto& [nombre, m] : comandos) comandos_.emplace(std::string(enchufe) + "." + nombre, std::move(m));
}

void Puente::al_hilo_de_enchufes(std::function<void(std::function<void()>)> llevar) { a_enchufes_ = std::move(llevar); }

void Puente::recibir(std::string texto, std::function<void(std::string)> entregar) {
    if (texto.size() < MENSAJE_LARGO) {
        atender(texto, std::move(entregar), false);
        return;
    }
    // Reading a long message (a workbook's rows) takes a good part of a second; on the window's
    // thread that would stop the window drawing meanwhile, so it is read on the serial worker,
    // where the command would go anyway.
    serie_.lanzar([this, texto = std::move(texto), entregar = std::move(entregar)]() mutable {
        atender(texto, std::move(entregar), true);
    });
}

void Puente::atender(std::string_view texto, std::function<void(std::string)> entregar, bool en_serie) {
    auto mensaje = leer_mensaje(texto);
    if (!mensaje) {
        entregar(sobre_respuesta(Respuesta{false, texto_json(mensaje.error())}));
        return;
    }
    auto resolutor = std::make_shared<Resolutor>(
        mensaje->cmd, [entregar = std::move(entregar)](Respuesta r) { entregar(sobre_respuesta(r)); });
    Llamada l{Peticion{mensaje->cmd, std::move(mensaje->args), &app_}, resolutor};
    const std::string& cmd = l.peticion.comando;

    if (const auto nombre = partir_nombre(cmd)) {
        if (!permisos_.permitido(nombre->enchufe, nombre->comando)) {
            responder_error(l, texto_no_permitido(cmd, ventana_));
            return;
        }
        const auto it = comandos_.find(cmd);
        if (it == comandos_.end()) {
            responder_error(l, texto_comando_no_encontrado(cmd));
            return;
        }
        // Plug-in commands run on the thread that handed the message over (dialogs need the
        // window's); one read on the worker goes back there.
        auto correr = [&manejador = it->second, l = std::move(l)]() mutable {
            auto r = l.resolutor;
            const std::string nombre_cmd = l.peticion.comando;
            try {
                manejador(std::move(l));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[puente] %s falló: %s\n", nombre_cmd.c_str(), e.what());
                r->entregar(Respuesta{false, texto_json(e.what())});
            }
        };
        if (en_serie && a_enchufes_) a_enchufes_(std::move(correr));
        else correr();
        return;
    }

    // Commands that run at once go to the serial worker, never the window's thread; task
    // commands pass through it to the pool at once.
    auto correr = [l = std::move(l)]() mutable {
        auto r = l.resolutor;
        try {
            if (!invoke_handler(std::move(l))) responder_error(l, texto_comando_no_encontrado(l.peticion.comando));
        } catch (const std::exception& e) {
            r->entregar(Respuesta{false, texto_json(e.what())});
        }
    };
    if (en_serie) correr();
    else serie_.lanzar(std::move(correr));
}

}  // namespace corvan::shell
