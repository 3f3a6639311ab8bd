#include "shell/area_trabajo.h"

#include <algorithm>

#include "shell/tamano_ventana.h"

namespace corvan::shell {

namespace {

// The monitor a new window opens on: window managers place it where the pointer is; failing
// that, the primary monitor, else the first.
GdkMonitor* monitor_de_apertura(GdkDisplay* d) {
    if (GdkSeat* asiento = gdk_display_get_default_seat(d)) {
        if (GdkDevice* puntero = gdk_seat_get_pointer(asiento)) {
            int x = 0, y = 0;
            gdk_device_get_position(puntero, nullptr, &x, &y);
            if (GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y)) return m;
        }
    }
    if (GdkMonitor* m = gdk_display_get_primary_monitor(d)) return m;
    return gdk_display_get_n_monitors(d) > 0 ? gdk_display_get_monitor(d, 0) : nullptr;
}

void ajustar(GtkWindow* ventana) {
    const GdkRectangle area = area_de_trabajo(ventana);
    Tamano actual;
    gtk_window_get_size(ventana, &actual.ancho, &actual.alto);
    GtkRequisition minimo{};
    gtk_widget_get_preferred_size(GTK_WIDGET(ventana), &minimo, nullptr);
    const Tamano cabe = cabe_en_area(actual, {minimo.width, minimo.height}, area.width, area.height);
    if (cabe != actual) gtk_window_resize(ventana, cabe.ancho, cabe.alto);
    // Cut to the area, it may still stand partly outside it: GTK centres a dialog on its window by
    // the size it had before.
    if (area.width <= 0 || area.height <= 0 || !gtk_widget_get_mapped(GTK_WIDGET(ventana))) return;
    int x = 0, y = 0;
    gtk_window_get_position(ventana, &x, &y);
    const int nx = std::clamp(x, area.x, std::max(area.x, area.x + area.width - cabe.ancho));
    const int ny = std::clamp(y, area.y, std::max(area.y, area.y + area.height - cabe.alto));
    if (nx != x || ny != y) gtk_window_move(ventana, nx, ny);
}

}  // namespace

GdkRectangle area_de_trabajo(GtkWindow* ventana) {
    GdkRectangle area{};
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return area;
    GdkMonitor* m = nullptr;
    for (GtkWindow* w = ventana; w && !m; w = gtk_window_get_transient_for(w))
        if (gtk_widget_get_mapped(GTK_WIDGET(w)))
            m = gdk_display_get_monitor_at_window(d, gtk_widget_get_window(GTK_WIDGET(w)));
    if (!m) m = monitor_de_apertura(d);
    if (m) gdk_monitor_get_workarea(m, &area);
    return area;
}

void mantener_en_area(GtkWindow* ventana) {
    // Once shown: GTK sizes a file chooser from the font while it maps it, after anything done
    // before. Then whenever it takes a size again, as GTK may resize it from the font later on.
    g_signal_connect_after(ventana, "map", G_CALLBACK(+[](GtkWidget* w, gpointer) { ajustar(GTK_WINDOW(w)); }), nullptr);
    // Before the window's own handler, which ends the signal's emission.
    g_signal_connect(ventana, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                         ajustar(GTK_WINDOW(w));
                         return FALSE;
                     }),
                     nullptr);
}

}  // namespace corvan::shell
