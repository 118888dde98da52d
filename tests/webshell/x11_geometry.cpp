/*
 * Asks the X server itself for a window's size and minimum size, and leaves the defaults, 0 and
 * -1, where the window is not realized or a query gives no answer.
 */
#include "x11_geometry.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace webshell::testing {

X11Geometry read_x11_geometry(GtkWindow* window) {
    X11Geometry geometry;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr) {
        return geometry;
    }
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    const ::Window xid = GDK_WINDOW_XID(gdk_window);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, xid, &attributes) != 0) {
        geometry.width = attributes.width;
        geometry.height = attributes.height;
    }
    XSizeHints hints{};
    long supplied = 0;
    // The hints can exist without a minimum size, so the flag is checked too.
    if (XGetWMNormalHints(display, xid, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0) {
        geometry.min_width = hints.min_width;
        geometry.min_height = hints.min_height;
    }
    return geometry;
}

}  // namespace webshell::testing
