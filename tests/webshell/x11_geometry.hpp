#pragma once

#include <gtk/gtk.h>

namespace webshell::testing {

// What the X server and a window manager see of a window: its size and the minimum size in its
// WM_NORMAL_HINTS (-1 when the hint is absent). Kept apart because Xlib's macros clash with
// GoogleTest's names. UI thread.
struct X11Geometry {
    int width = 0;
    int height = 0;
    long min_width = -1;
    long min_height = -1;
};

X11Geometry read_x11_geometry(GtkWindow* window);

}  // namespace webshell::testing
