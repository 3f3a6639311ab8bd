/*
 * Holds the compiled-in tables of plug-in commands and of path and URL patterns for the page, and
 * assembles them with the window defaults, updater settings, icon and assets into one ContextoApp.
 * The build must define the update host, or compilation stops. Assembly ends with a check that
 * each window's page is among the assets, so a caller gets either a complete context or an
 * exception. The context holds spans over the two scope tables, not copies, so those tables must
 * outlive it, which their static storage ensures.
 */
#include "shell/configuracion.h"

#include <stdexcept>

#ifndef CORVAN_HOST_ACTUALIZACIONES
#error "CORVAN_HOST_ACTUALIZACIONES must name the update server's host"
#endif

namespace corvan::shell {

namespace {

using sv = std::string_view;

// The window shell's default set for a window, then the plug-ins the page uses.
constexpr sv APP[] = {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
                      "remove_listener"};
constexpr sv EVENT[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr sv IMAGE[] = {"new", "from_bytes", "from_path", "rgba", "size"};
constexpr sv MENU[] = {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                       "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                       "set_as_help_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled",
                       "set_accelerator", "is_checked", "set_checked", "set_icon"};
constexpr sv PATH[] = {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                       "is_absolute"};
constexpr sv RESOURCES[] = {"close"};
constexpr sv TRAY[] = {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                       "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"};
constexpr sv WEBVIEW[] = {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"};
constexpr sv WINDOW[] = {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                         "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
                         "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
                         "is_visible", "is_enabled", "is_always_on_top", "title", "current_monitor",
                         "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
                         "theme", "internal_toggle_maximize"};
constexpr sv DIALOG[] = {"ask", "confirm", "message", "open", "save"};
constexpr sv FS[] = {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
                     "read_text_file_lines_next", "write", "write_file", "write_text_file"};
constexpr sv OPENER[] = {"open_url", "reveal_item_in_dir"};
constexpr sv PROCESS[] = {"exit", "restart"};
constexpr sv UPDATER[] = {"check", "download", "install", "download_and_install"};

// Pairs each plug-in name with its command list. The lists are local to this file and used nowhere
// else in it, so a command array added above grants nothing until it has a row here.
constexpr PermisoEnchufe PERMISOS[] = {
    {"app", APP},         {"event", EVENT},   {"image", IMAGE},     {"menu", MENU},
    {"path", PATH},       {"resources", RESOURCES}, {"tray", TRAY}, {"webview", WEBVIEW},
    {"window", WINDOW},   {"dialog", DIALOG}, {"fs", FS},           {"opener", OPENER},
    {"process", PROCESS}, {"updater", UPDATER},
};

constexpr sv ALCANCE_FS[] = {"$HOME",     "$HOME/**",     "$DOCUMENT", "$DOCUMENT/**",
                             "$DOWNLOAD", "$DOWNLOAD/**", "$DESKTOP",  "$DESKTOP/**"};
constexpr sv ALCANCE_OPENER[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// The project's update key (minisign public-key file, Base64). Its secret half is kept by the
// release maintainer and never enters the repository.
constexpr sv CLAVE_PUBLICA_ACTUALIZACIONES =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjZFNDM3REQ0OEVCNTAzRgpSV1EvVU90STNUZmtKaEFHa0tUMkVuaFh2bmdTTDN6RWN3bExkL2xlU21lL205TWtaQ1FaZGVsNQo=";

}  // namespace

ContextoApp construir_contexto(ConjuntoRecursos recursos) {
    // Designated initialisers must keep the order in which ContextoApp declares its members. The
    // endpoint is one literal joined by the compiler, so the host macro has to expand to a string
    // literal, with the host alone and no scheme.
    ContextoApp c{
        .ventanas = {ConfigVentana{}},
        .actualizador = {.endpoints = {"https://" CORVAN_HOST_ACTUALIZACIONES "/updates/latest.json"},
                         .pubkey = std::string(CLAVE_PUBLICA_ACTUALIZACIONES),
                         .modo_instalacion = "passive"},
        .ventanas_con_permiso = {"main"},
        .permisos = TablaPermisos(PERMISOS),
        .alcance_fs = ALCANCE_FS,
        .alcance_opener = ALCANCE_OPENER,
        .icono = ICONO_VENTANA,
        .recursos = recursos,
    };
    // The lookup key is the window's URL with a slash in front: the default index.html is sought
    // as /index.html.
    for (const auto& v : c.ventanas) {
        // A char, not "/": GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
        const std::string clave = '/' + std::string(v.url);
        if (!buscar_clave(c.recursos, clave))
            throw std::runtime_error("the embedded front end has no " + clave + " for window " + std::string(v.etiqueta));
    }
    return c;
}

// Delegates to the overload above, so the embedded assets pass the same page check as another set.
ContextoApp construir_contexto() { return construir_contexto(recursos_incrustados()); }

}  // namespace corvan::shell
