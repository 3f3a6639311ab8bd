#include "shell/escritorio.h"

#include <cstdio>
#include <cstring>

#include "setup.h"
#include "shell/aceleracion.h"
#include "shell/area_trabajo.h"
#include "shell/dialogo.h"
#include "shell/tamano_ventana.h"

namespace corvan::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOMBRE_PUENTE = "corvan";

bool es_origen_propio(const char* uri) {
    if (!uri) return false;
    const std::string origen(ORIGEN);
    return std::strncmp(uri, origen.c_str(), origen.size()) == 0 && (uri[origen.size()] == '/' || uri[origen.size()] == '\0');
}

}  // namespace

Escritorio::Escritorio(ContextoApp contexto, OpcionesArranque opciones)
    : contexto_(std::move(contexto)),
      opciones_(std::move(opciones)),
      alcance_fs_(contexto_.alcance_fs, AlcanceRutas::variables_usuario()),
      alcance_opener_(contexto_.alcance_opener),
      puente_(app_, contexto_.permisos, std::string(contexto_.ventanas.front().etiqueta)) {}

Escritorio::~Escritorio() {
    if (icono_) g_object_unref(icono_);
    if (contexto_web_) g_object_unref(contexto_web_);
}

void Escritorio::registrar_enchufes() {
    // The opener has no command the page calls: its part is the link behaviour of al_decidir.
    puente_.registrar_enchufe("opener", {});
    puente_.registrar_enchufe("dialog", comandos_dialogo());
    // Dialogs need the window's thread, also for a long message read on the serial worker.
    puente_.al_hilo_de_enchufes([this](std::function<void()> trabajo) { cola_.encolar(std::move(trabajo)); });
    puente_.registrar_enchufe("fs", comandos_fs(puente_, alcance_fs_));
    puente_.registrar_enchufe("process", comandos_proceso(opciones_.ejecutable, opciones_.argumentos));
}

void Escritorio::crear_ventanas() {
    const ConfigVentana& cv = contexto_.ventanas.front();

    // The web view's storage (local storage above all) lives in the data directory, so it is
    // kept between runs. The directory is made private before WebKit creates anything in it.
    WebKitWebsiteDataManager* datos = nullptr;
    if (auto dir = resolver_dir_datos(); dir && !cv.incognito) {
        g_mkdir_with_parents(dir->c_str(), 0700);
        const fs::path web = *dir / "webview";
        const fs::path cache = web / "cache";
        datos = webkit_website_data_manager_new("base-data-directory", web.c_str(), "base-cache-directory",
                                                cache.c_str(), nullptr);
    } else {
        // Without a data directory the setup step stops the program; until then nothing is kept.
        datos = webkit_website_data_manager_new_ephemeral();
    }
    contexto_web_ = webkit_web_context_new_with_website_data_manager(datos);
    g_object_unref(datos);

    const std::string esquema(ESQUEMA);
    webkit_web_context_register_uri_scheme(contexto_web_, esquema.c_str(), &Escritorio::servir_recurso, this, nullptr);
    // A secure context: the page's crypto.randomUUID and storage behave as on https.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(contexto_web_),
                                                          esquema.c_str());
    if (opciones_.automatizacion) {
        webkit_web_context_set_automation_allowed(contexto_web_, TRUE);
        g_signal_connect(contexto_web_, "automation-started", G_CALLBACK(&Escritorio::al_iniciar_automatizacion), this);
    }

    WebKitUserContentManager* contenido = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(contenido, NOMBRE_PUENTE, nullptr);
    g_signal_connect(contenido, (std::string("script-message-with-reply-received::") + NOMBRE_PUENTE).c_str(),
                     G_CALLBACK(&Escritorio::al_mensaje), this);

    WebKitSettings* ajustes = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
    webkit_settings_set_enable_javascript(ajustes, TRUE);
    // Without a GPU, OpenGL would run on the processor: the page is painted there directly instead.
    // Composited through llvmpipe (the window at 100,000 CFDIs), the first rows reached the screen
    // 1.1-3.9 s after they were in the page, the first drawer 2.3-2.6 s after the click, and a
    // scroll step of the invoices took 3-4 times as long as painted on the processor.
    if (!hay_nodo_de_render())
        webkit_settings_set_hardware_acceleration_policy(ajustes, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_web_, "user-content-manager",
                                          contenido, "settings", ajustes, "is-controlled-by-automation",
                                          opciones_.automatizacion ? TRUE : FALSE, nullptr));
    g_object_unref(contenido);
    g_object_unref(ajustes);
    g_signal_connect(vista_, "decide-policy", G_CALLBACK(&Escritorio::al_decidir), this);
    g_signal_connect(vista_, "close", G_CALLBACK(&Escritorio::al_cerrar_vista), this);
    g_signal_connect(vista_, "web-process-terminated", G_CALLBACK(&Escritorio::al_terminar_proceso_web), this);
    g_signal_connect(vista_, "load-changed", G_CALLBACK(&Escritorio::al_cambiar_carga), this);

    ventana_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(ventana_);
    gtk_window_set_title(w, std::string(cv.titulo).c_str());
    const GdkRectangle area = area_de_trabajo(w);
    const Tamano inicial = tamano_inicial(cv, area.width, area.height);
    gtk_window_set_default_size(w, inicial.ancho, inicial.alto);
    GdkGeometry limites{};
    limites.min_width = cv.ancho_min;
    limites.min_height = cv.alto_min;
    gtk_window_set_geometry_hints(w, nullptr, &limites, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(w, cv.redimensionable);
    gtk_window_set_decorated(w, cv.decoraciones);
    gtk_window_set_deletable(w, cv.cerrable);
    gtk_window_set_keep_above(w, cv.siempre_encima);
    icono_ = gdk_pixbuf_new_from_data(contexto_.icono.data(), GDK_COLORSPACE_RGB, TRUE, 8, LADO_ICONO, LADO_ICONO,
                                      LADO_ICONO * 4, nullptr, nullptr);
    gtk_window_set_icon(w, icono_);
    gtk_container_add(GTK_CONTAINER(ventana_), GTK_WIDGET(vista_));
    g_signal_connect(ventana_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (cv.visible) gtk_widget_show_all(ventana_);

    // The entry page is the root of the origin, so the page's first path is "/".
    const std::string inicio = std::string(ORIGEN) + "/";
    webkit_web_view_load_uri(vista_, inicio.c_str());
}

std::optional<std::string> Escritorio::configurar() {
    auto a = Actualizador::crear(contexto_.actualizador, VERSION_APP, opciones_.ejecutable);
    if (!a) return "Failed to setup app: " + a.error();
    actualizador_ = std::move(*a);
    puente_.registrar_enchufe("updater", comandos_actualizador(puente_, *actualizador_,
                                                               [this](std::uint64_t canal, std::string evento) {
                                                                   emitir_evento(canal, std::move(evento));
                                                               }));
    if (auto r = setup_hook(app_); !r) return r.error().mensaje;
    return std::nullopt;
}

void Escritorio::servir_recurso(WebKitURISchemeRequest* peticion, gpointer p) {
    auto* yo = static_cast<Escritorio*>(p);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(peticion), G_URI_FLAGS_NONE, &error);
    if (!uri || g_strcmp0(g_uri_get_host(uri), "localhost") != 0) {
        if (uri) g_uri_unref(uri);
        if (error) g_error_free(error);
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not an address of the application");
        webkit_uri_scheme_request_finish_error(peticion, e);
        g_error_free(e);
        return;
    }
    const Recurso* r = resolver_ruta(yo->contexto_.recursos, g_uri_get_path(uri));
    g_uri_unref(uri);
    Res<std::string> datos = r ? descomprimir(*r) : Res<std::string>(fallo("the application has no entry page"));
    if (!datos) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, datos.error().c_str());
        webkit_uri_scheme_request_finish_error(peticion, e);
        g_error_free(e);
        return;
    }
    auto* guardado = new std::string(std::move(*datos));
    GBytes* bytes = g_bytes_new_with_free_func(guardado->data(), guardado->size(),
                                               [](gpointer s) { delete static_cast<std::string*>(s); }, guardado);
    GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(flujo, static_cast<gint64>(g_bytes_get_size(bytes)));
    const std::string tipo(tipo_contenido(r->clave));
    webkit_uri_scheme_response_set_content_type(resp, tipo.c_str());
    webkit_uri_scheme_response_set_status(resp, 200, "OK");
    // Also as a header, so the page's own fetches see the type.
    SoupMessageHeaders* cabeceras = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(cabeceras, "Content-Type", tipo.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, cabeceras);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(peticion, resp);
    g_object_unref(resp);
    g_object_unref(flujo);
    g_bytes_unref(bytes);
}

gboolean Escritorio::al_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                                gpointer p) {
    auto* yo = static_cast<Escritorio*>(p);
    // Only the application's own page reaches the native half.
    if (!es_origen_propio(webkit_web_view_get_uri(yo->vista_))) {
        webkit_script_message_reply_return_error_message(respuesta, "the bridge serves only the application's page");
        return TRUE;
    }
    std::string texto;
    if (jsc_value_is_string(valor)) {
        char* s = jsc_value_to_string(valor);
        texto = s ? s : "";
        g_free(s);
    }
    JSCContext* contexto_js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(valor)));
    webkit_script_message_reply_ref(respuesta);
    yo->puente_.recibir(std::move(texto), [yo, respuesta, contexto_js](std::string sobre) {
        yo->cola_.encolar([respuesta, contexto_js, sobre = std::move(sobre)] {
            GBytes* bytes = g_bytes_new(sobre.data(), sobre.size());
            JSCValue* v = jsc_value_new_string_from_bytes(contexto_js, bytes);
            g_bytes_unref(bytes);
            webkit_script_message_reply_return_value(respuesta, v);
            g_object_unref(v);
            g_object_unref(contexto_js);
            webkit_script_message_reply_unref(respuesta);
        });
    });
    return TRUE;
}

void Escritorio::emitir_evento(std::uint64_t canal, std::string evento) {
    std::string script = "window.__corvanCanal && window.__corvanCanal(" + std::to_string(canal) + ", " + evento + ");";
    cola_.encolar([this, script = std::move(script)] {
        webkit_web_view_evaluate_javascript(vista_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

gboolean Escritorio::al_decidir(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer p) {
    auto* yo = static_cast<Escritorio*>(p);
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing is ever downloaded into the window.
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(d)))
            webkit_policy_decision_use(d);
        else
            webkit_policy_decision_ignore(d);
        return TRUE;
    }
    WebKitNavigationAction* accion =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && es_origen_propio(uri)) {
        webkit_policy_decision_use(d);
        return TRUE;
    }
    // A web, mail or telephone link meant for a new window, or clicked with Ctrl or Shift, goes to
    // the desktop's default handler; the window itself never leaves the application's origin.
    const bool clic = webkit_navigation_action_get_navigation_type(accion) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const guint mods = webkit_navigation_action_get_modifiers(accion);
    const bool fuera = tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    if (uri && clic && fuera && yo->alcance_opener_.permitido(uri)) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
            std::fprintf(stderr, "[opener] no se pudo abrir %s: %s\n", uri, error ? error->message : "");
            if (error) g_error_free(error);
        }
    }
    webkit_policy_decision_ignore(d);
    return TRUE;
}

void Escritorio::al_iniciar_automatizacion(WebKitWebContext*, WebKitAutomationSession* sesion, gpointer p) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(NOMBRE_PRODUCTO).c_str());
    if (const auto v = leer_version(VERSION_APP))
        webkit_application_info_set_version(info, static_cast<guint64>(v->mayor), static_cast<guint64>(v->menor),
                                            static_cast<guint64>(v->parche));
    webkit_automation_session_set_application_info(sesion, info);
    webkit_application_info_unref(info);
    g_signal_connect(sesion, "create-web-view", G_CALLBACK(&Escritorio::vista_para_automatizacion), p);
}

WebKitWebView* Escritorio::vista_para_automatizacion(WebKitAutomationSession*, gpointer p) {
    return static_cast<Escritorio*>(p)->vista_;
}

// A page whose web process died (a crash, or the system's memory limit) would leave the window
// blank and frozen: it is loaded again on the same route, and the page is told so it can say why.
void Escritorio::al_terminar_proceso_web(WebKitWebView* vista, WebKitWebProcessTerminationReason razon, gpointer p) {
    auto* yo = static_cast<Escritorio*>(p);
    const char* causa = razon == WEBKIT_WEB_PROCESS_CRASHED                   ? "crashed"
                        : razon == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded the memory limit"
                                                                            : "terminated by the application";
    const char* uri = webkit_web_view_get_uri(vista);
    const std::string destino = es_origen_propio(uri) ? std::string(uri) : std::string(ORIGEN) + "/";
    std::fprintf(stderr, "[ventana] web process ended (%s); reloading %s\n", causa, destino.c_str());
    // Ended on purpose by the program itself: nothing to bring back.
    if (razon == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    yo->recargada_tras_fallo_ = true;
    webkit_web_view_load_uri(vista, destino.c_str());
}

void Escritorio::al_cambiar_carga(WebKitWebView* vista, WebKitLoadEvent evento, gpointer p) {
    auto* yo = static_cast<Escritorio*>(p);
    if (evento != WEBKIT_LOAD_FINISHED || !yo->recargada_tras_fallo_) return;
    yo->recargada_tras_fallo_ = false;
    std::fprintf(stderr, "[ventana] page loaded again: %s\n", webkit_web_view_get_uri(vista));
    // The page's script has run by now; the flag covers a listener that is not installed yet.
    static constexpr const char* AVISO =
        "window.__corvanRecargada = true; window.dispatchEvent(new Event('corvan-recargada'));";
    webkit_web_view_evaluate_javascript(vista, AVISO, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Escritorio::al_cerrar_vista(WebKitWebView*, gpointer p) {
    auto* yo = static_cast<Escritorio*>(p);
    if (yo->ventana_) gtk_widget_destroy(yo->ventana_);
}

}  // namespace corvan::shell
