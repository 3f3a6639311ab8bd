// The dialog plug-in: native open and save dialogs (GtkFileChooserNative, so a desktop portal is
// used where there is one) with Spanish buttons, modal to the window.
#include <algorithm>
#include <memory>
#include <vector>

#include "shell/area_trabajo.h"
#include "shell/dialogo.h"
#include "shell/escritorio.h"

namespace corvan::shell {

namespace {

struct DialogoPendiente {
    Llamada llamada;
    bool guardar;
    AlcanceRutas* alcance;
};

void al_responder(GtkNativeDialog* dialogo, gint respuesta, gpointer p) {
    std::unique_ptr<DialogoPendiente> pendiente(static_cast<DialogoPendiente*>(p));
    Llamada& l = pendiente->llamada;
    if (respuesta != GTK_RESPONSE_ACCEPT) {
        responder(l, Res<std::optional<std::string>>(std::nullopt));
    } else {
        char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialogo));
        std::string ruta = f ? f : "";
        g_free(f);
        if (ruta.empty()) {
            responder(l, Res<std::optional<std::string>>(std::nullopt));
        } else if (!g_utf8_validate(ruta.data(), static_cast<gssize>(ruta.size()), nullptr)) {
            char* visible = g_filename_display_name(ruta.c_str());
            responder_error(l, "the chosen path is not valid UTF-8 text: " + std::string(visible));
            g_free(visible);
        } else {
            // The page writes its export to the path the user has just chosen, wherever it is.
            if (pendiente->guardar) pendiente->alcance->agregar(ruta);
            responder(l, Res<std::optional<std::string>>(std::move(ruta)));
        }
    }
    g_object_unref(dialogo);
}

std::vector<GtkWindow*> ventanas() {
    GList* lista = gtk_window_list_toplevels();
    std::vector<GtkWindow*> v;
    for (GList* e = lista; e; e = e->next) v.push_back(GTK_WINDOW(e->data));
    g_list_free(lista);
    return v;
}

// Where no desktop portal takes the dialog, GtkFileChooserNative shows a file chooser window of its
// own, sized from the font alone (1096×822 at the usual font: taller than a common laptop's
// screen). That window is the file chooser that appears among the top-level windows when
// the native dialog is made; it is kept within the work area as the main window is.
void ajustar_ventana_propia(const std::vector<GtkWindow*>& antes) {
    for (GtkWindow* w : ventanas())
        if (GTK_IS_FILE_CHOOSER_DIALOG(w) && std::find(antes.begin(), antes.end(), w) == antes.end()) mantener_en_area(w);
}

void mostrar(GtkWindow* padre, AlcanceRutas& alcance, Llamada&& l, bool guardar) {
    auto opciones = leer_args_enchufe<OpcionesDialogo>(l);
    if (!opciones) return responder_error(l, opciones.error());
    if (opciones->multiple.value_or(false)) return responder_error(l, error_args_enchufe(l, "multiple selection is not supported"));
    const bool carpeta = !guardar && opciones->directory.value_or(false);
    const GtkFileChooserAction accion = guardar ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : carpeta ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* aceptar = guardar ? "_Guardar" : carpeta ? "_Seleccionar" : "_Abrir";
    const std::string titulo = opciones->title.value_or("");
    const std::vector<GtkWindow*> antes = ventanas();
    GtkFileChooserNative* d = gtk_file_chooser_native_new(titulo.c_str(), padre, accion, aceptar, "_Cancelar");
    ajustar_ventana_propia(antes);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
    gtk_file_chooser_set_local_only(fc, TRUE);
    if (guardar) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!carpeta && opciones->filters) {
        for (const auto& f : opciones->filters->filtros) {
            GtkFileFilter* filtro = gtk_file_filter_new();
            gtk_file_filter_set_name(filtro, f.name.c_str());
            for (const auto& e : f.extensions) gtk_file_filter_add_pattern(filtro, patron_extension(e).c_str());
            gtk_file_chooser_add_filter(fc, filtro);  // takes the floating reference
        }
    }
    const InicioDialogo inicio = inicio_dialogo(opciones->defaultPath, carpeta);
    if (inicio.carpeta) gtk_file_chooser_set_current_folder(fc, inicio.carpeta->c_str());
    if (inicio.nombre) {
        if (guardar)
            gtk_file_chooser_set_current_name(fc, inicio.nombre->c_str());
        else if (inicio.carpeta)
            gtk_file_chooser_set_filename(fc, opciones->defaultPath->c_str());
    }
    auto* pendiente = new DialogoPendiente{std::move(l), guardar, &alcance};
    g_signal_connect(d, "response", G_CALLBACK(al_responder), pendiente);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
}

}  // namespace

ComandosEnchufe Escritorio::comandos_dialogo() {
    ComandosEnchufe c;
    c.emplace_back("open", [this](Llamada&& l) { mostrar(GTK_WINDOW(ventana_), alcance_fs_, std::move(l), false); });
    c.emplace_back("save", [this](Llamada&& l) { mostrar(GTK_WINDOW(ventana_), alcance_fs_, std::move(l), true); });
    return c;
}

}  // namespace corvan::shell
