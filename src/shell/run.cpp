// The program's start: the context built on its own thread, the window, the setup step and the
// event loop; and every message that stops the program at start-up.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include <pthread.h>

#include "shell/escritorio.h"

namespace corvan::shell {

namespace {

constexpr std::size_t PILA_CONTEXTO = std::size_t{8} << 20;

struct Construccion {
    std::optional<ContextoApp> contexto;
    std::string error;
};

void* construir_en_hilo(void* p) {
    auto* c = static_cast<Construccion*>(p);
    try {
        c->contexto.emplace(construir_contexto());
    } catch (const std::exception& e) {
        c->error = e.what();
    } catch (...) {
        c->error = "unknown failure";
    }
    return nullptr;
}

[[noreturn]] void detener(const std::string& mensaje, int codigo = 1) {
    std::fprintf(stderr, "%s\n", mensaje.c_str());
    std::fflush(stderr);
    std::exit(codigo);
}

}  // namespace

int run(int argc, char** argv) {
    OpcionesArranque opciones;
    for (int i = 0; i < argc; ++i) opciones.argumentos.emplace_back(argv[i]);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) opciones.automatizacion = true;
    // Resolved now: once an update has replaced the file, /proc/self/exe names a deleted one.
    opciones.ejecutable = ruta_ejecutable();
    if (opciones.ejecutable.empty() && argc > 0) opciones.ejecutable = argv[0];

    // The context, which holds the whole embedded front end, is built on a thread of its own with
    // an 8 MiB stack.
    Construccion c;
    pthread_attr_t atributos;
    pthread_attr_init(&atributos);
    int rc = pthread_attr_setstacksize(&atributos, PILA_CONTEXTO);
    pthread_t hilo;
    if (rc == 0) rc = pthread_create(&hilo, &atributos, &construir_en_hilo, &c);
    pthread_attr_destroy(&atributos);
    if (rc != 0) detener(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc) + " (os error " +
                         std::to_string(rc) + ")");
    pthread_join(hilo, nullptr);
    if (!c.contexto) detener("the generated application context failed during its creation: " + c.error, 101);

    // The application id (Wayland) and both halves of WM_CLASS (X11) are the identifier, so the
    // desktop matches the window to its desktop entry com.corvan.app.desktop and to its icon.
    g_set_prgname(std::string(IDENTIFICADOR).c_str());
    g_set_application_name(std::string(NOMBRE_PRODUCTO).c_str());
    if (!gtk_init_check(&argc, &argv)) {
        const char* pantalla = std::getenv("WAYLAND_DISPLAY");
        if (!pantalla || !*pantalla) pantalla = std::getenv("DISPLAY");
        detener(std::string("Error al iniciar Corvan: cannot open display: ") + (pantalla ? pantalla : ""));
    }
    // Only now: GTK's start-up sets the class from the program name with a capital first letter.
    gdk_set_program_class(std::string(IDENTIFICADOR).c_str());
    Escritorio escritorio(std::move(*c.contexto), std::move(opciones));
    escritorio.registrar_enchufes();
    escritorio.crear_ventanas();
    if (auto fallo_setup = escritorio.configurar()) detener(*fallo_setup);
    gtk_main();
    // The window is gone: the process ends now, without waiting for commands still running on
    // the workers (a download can take minutes). The database needs no closing.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace corvan::shell
