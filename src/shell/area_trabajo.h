// The work area (a monitor less its panels) windows are fitted to: the main window when it opens,
// and the file dialogs, which GTK sizes from the font alone.
#pragma once

#include <gtk/gtk.h>

namespace corvan::shell {

// The work area of the monitor `ventana` is on; a window not yet on the screen goes by the window
// it belongs to, else by the monitor a new window opens on. 0×0 when no monitor is known.
GdkRectangle area_de_trabajo(GtkWindow* ventana);

// Keeps `ventana` within the work area of its monitor whenever it takes a size, from its first one
// on; never below the size its contents need. Call before it is shown.
void mantener_en_area(GtkWindow* ventana);

}  // namespace corvan::shell
