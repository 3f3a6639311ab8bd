// corvan-invoke COMMAND [JSON|@FILE|-]: one call through the same setup step and dispatcher as
// the application, its reply printed as JSON text.
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <sstream>

#include "llamada.h"
#include "setup.h"

using namespace corvan;

namespace {

// Copies the stream buffer whole, keeping blanks and line ends. An empty input gives an empty
// text, not a failure.
bool leer_todo(std::istream& in, std::string& out) {
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

}  // namespace

// Exit codes: 0 for a successful reply, 1 for an error reply or failed setup, 2 for an unknown
// command, 64 for bad usage or unusable arguments.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "uso: corvan-invoke COMANDO [JSON|@ARCHIVO|-]\n");
        return 64;
    }
    std::string texto = argc == 3 ? argv[2] : "{}";
    if (texto == "-") {
        if (!leer_todo(std::cin, texto)) {
            std::fprintf(stderr, "no se pudo leer la entrada estándar\n");
            return 64;
        }
    } else if (!texto.empty() && texto[0] == '@') {
        std::ifstream f(texto.substr(1), std::ios::binary);
        if (!f || !leer_todo(f, texto)) {
            // Names the file from argv[2], past its '@', because leer_todo may already have
            // replaced texto.
            std::fprintf(stderr, "no se pudo leer %s\n", argv[2] + 1);
            return 64;
        }
    }
    // de_texto requires valid JSON; checking here also ends the run before setup_hook does any
    // work.
    if (!json_valido(texto)) {
        std::fprintf(stderr, "los argumentos no son JSON válido\n");
        return 64;
    }

    Aplicacion app;
    if (auto r = setup_hook(app); !r) {
        std::fprintf(stderr, "%s\n", r.error().mensaje.c_str());
        return 1;
    }

    std::promise<Respuesta> promesa;
    auto futuro = promesa.get_future();
    const std::string comando = argv[1];
    // The responder refers to the local promesa, which must outlive the call. set_value throws
    // when used twice; Resolutor lets only one reply through.
    auto resolutor = std::make_shared<Resolutor>(
        comando, [&promesa](Respuesta r) { promesa.set_value(std::move(r)); });
    Llamada llamada{Peticion{comando, Argumentos::de_texto(std::move(texto)), &app}, resolutor};
    if (!invoke_handler(std::move(llamada))) {
        std::printf("%s\n", texto_json(texto_comando_no_encontrado(comando)).c_str());
        return 2;
    }
    // Blocks until the reply arrives, possibly from a task, which keeps app and promesa alive
    // meanwhile.
    Respuesta r = futuro.get();
    std::fwrite(r.cuerpo.data(), 1, r.cuerpo.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return r.exito ? 0 : 1;
}
