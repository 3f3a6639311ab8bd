// The bridge between the page and the native half: reads each message of the page, checks plug-in
// commands against the permission table, hands the program's own commands to the dispatcher on
// the serial worker, and answers every call exactly once with the JSON text the page parses.
// The protocol is described in PROTOCOLO.md.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "llamada.h"
#include "pool.h"
#include "shell/permisos.h"

namespace corvan::shell {

struct Mensaje {
    std::string cmd;
    Argumentos args;  // kept as text, parsed when a reader needs the value
};

Res<Mensaje> leer_mensaje(std::string_view texto);

// {"ok":true,"value":…} or {"ok":false,"error":…}
std::string sobre_respuesta(const Respuesta& r);

// "dialog.open" → {"dialog", "open"}; the program's own names have no dot.
struct NombreEnchufe {
    std::string_view enchufe;
    std::string_view comando;
};
std::optional<NombreEnchufe> partir_nombre(std::string_view cmd);

std::string texto_no_permitido(std::string_view cmd, std::string_view ventana);

// A plug-in command's handler: answers the call exactly once, from any thread.
using ManejadorEnchufe = std::function<void(Llamada&&)>;

class Puente {
public:
    Puente(Aplicacion& app, const TablaPermisos& permisos, std::string ventana);

    // Plug-ins are registered in their order; a command name is taken by the first that
    // registers it.
    void registrar_enchufe(std::string_view enchufe, std::vector<std::pair<std::string, ManejadorEnchufe>> comandos);
    const std::vector<std::string>& enchufes() const { return enchufes_; }

    // `entregar` receives the reply's JSON text exactly once, from whichever thread answers.
    // A message of MENSAJE_LARGO bytes or more is read on the serial worker.
    void recibir(std::string texto, std::function<void(std::string)> entregar);

    // How work gets back to the thread that hands messages over (the window's), for a plug-in
    // command whose long message was read on the worker; without it, it runs on the worker.
    void al_hilo_de_enchufes(std::function<void(std::function<void()>)> llevar);

    static constexpr std::size_t MENSAJE_LARGO = 256 * 1024;

    // The serial worker of the commands that run at once (also used for file writes).
    PoolTareas& serie() { return serie_; }
    Aplicacion& app() { return app_; }

private:
    void atender(std::string_view texto, std::function<void(std::string)> entregar, bool en_serie);

    Aplicacion& app_;
    const TablaPermisos& permisos_;
    std::string ventana_;
    std::vector<std::string> enchufes_;
    std::map<std::string, ManejadorEnchufe, std::less<>> comandos_;
    std::function<void(std::function<void()>)> a_enchufes_;
    PoolTareas serie_{1};  // last: its thread is joined before the members its work uses go
};

}  // namespace corvan::shell
