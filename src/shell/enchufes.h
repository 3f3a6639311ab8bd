// The plug-in commands that need no window: file writing, restart and the updater. The dialogs
// live with the window (ventana.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/actualizador.h"
#include "shell/permisos.h"
#include "shell/puente.h"

namespace corvan::shell {

using ComandosEnchufe = std::vector<std::pair<std::string, ManejadorEnchufe>>;

// "invalid args for command CMD: REASON"
std::string error_args_enchufe(const Llamada& l, const std::string& razon);

// Reads the whole `args` object as record T (missing optional members allowed).
template <class T>
Res<T> leer_args_enchufe(const Llamada& l) {
    static const json vacio = json::object();
    T out{};
    if (auto e = leer_valor(l.peticion.args ? *l.peticion.args : vacio, out)) return fallo(error_args_enchufe(l, *e));
    return out;
}

// fs.write_file: `path` and `data` (Base64), written on the serial worker when the path is in
// the scope, as the workbooks are: through a temporary renamed over the file, a link followed to
// the file it names, never over the program's database.
Res<void> escribir_archivo(const AlcanceRutas& alcance, const std::string& ruta, std::string_view datos);
ComandosEnchufe comandos_fs(Puente& puente, AlcanceRutas& alcance);

// process.restart: starts the executable again in this process's place with the same arguments.
// `ejecutable` is the path the program was started from (resolved at start-up: after an update
// it holds the new version).
ComandosEnchufe comandos_proceso(std::filesystem::path ejecutable, std::vector<std::string> argumentos);

// Events of a call reach the page through `emitir(canal, evento_json)`.
using EmisorEventos = std::function<void(std::uint64_t canal, std::string evento)>;
ComandosEnchufe comandos_actualizador(Puente& puente, Actualizador& actualizador, EmisorEventos emitir);

// The path of the running executable, as the system reports it.
std::filesystem::path ruta_ejecutable();

}  // namespace corvan::shell
