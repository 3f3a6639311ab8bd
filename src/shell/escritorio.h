// The running desktop application: the window `main` with its web view, the page's origin, the
// bridge and the plug-ins. Lives on the window's thread for the whole process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "aplicacion.h"
#include "shell/actualizador.h"
#include "shell/cola_principal.h"
#include "shell/configuracion.h"
#include "shell/enchufes.h"
#include "shell/permisos.h"
#include "shell/puente.h"

namespace corvan::shell {

struct OpcionesArranque {
    bool automatizacion = false;  // WebDriver may drive the window (tests only)
    std::vector<std::string> argumentos;
    std::filesystem::path ejecutable;
};

class Escritorio {
public:
    Escritorio(ContextoApp contexto, OpcionesArranque opciones);
    ~Escritorio();
    Escritorio(const Escritorio&) = delete;
    Escritorio& operator=(const Escritorio&) = delete;

    // Registers opener, dialog, file system and process, in this order.
    void registrar_enchufes();
    // Creates every window of the configuration and starts loading its page.
    void crear_ventanas();
    // The setup step: the updater, then the core's setup (data directory, database, state).
    // Returns the stop message on failure.
    std::optional<std::string> configurar();

private:
    static void servir_recurso(WebKitURISchemeRequest* peticion, gpointer yo);
    static gboolean al_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                               gpointer yo);
    static gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer yo);
    static void al_iniciar_automatizacion(WebKitWebContext*, WebKitAutomationSession* sesion, gpointer yo);
    static WebKitWebView* vista_para_automatizacion(WebKitAutomationSession*, gpointer yo);
    static void al_cerrar_vista(WebKitWebView*, gpointer yo);
    static void al_terminar_proceso_web(WebKitWebView* vista, WebKitWebProcessTerminationReason razon, gpointer yo);
    static void al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer yo);

    void emitir_evento(std::uint64_t canal, std::string evento);
    ComandosEnchufe comandos_dialogo();

    ContextoApp contexto_;
    OpcionesArranque opciones_;
    Aplicacion app_;
    AlcanceRutas alcance_fs_;
    AlcanceUrls alcance_opener_;
    Puente puente_;
    ColaPrincipal cola_;
    std::unique_ptr<Actualizador> actualizador_;
    GdkPixbuf* icono_ = nullptr;
    WebKitWebContext* contexto_web_ = nullptr;
    GtkWidget* ventana_ = nullptr;
    WebKitWebView* vista_ = nullptr;
    bool recargada_tras_fallo_ = false;  // the page being loaded replaces one whose web process ended
};

// Everything `run` does: returns the process's exit status.
int run(int argc, char** argv);

}  // namespace corvan::shell
