#include "window_facts_gtk.hpp"

#include <gtk/gtk.h>

#include "native_window_gtk.hpp"

namespace webshell::gtk {

WindowFacts window_facts_of(const NativeWindowGtk& native) {
    WindowFacts facts;
    GtkWidget* widget = native.window.get();
    if (widget == nullptr) {
        return facts;
    }
    GtkWindow* gtk_window = GTK_WINDOW(widget);
    // GTK measures in logical pixels; pages get physical ones, like the window events.
    const int scale = gtk_widget_get_scale_factor(widget);
    facts.scale_factor = scale;
    int width = 0;
    int height = 0;
    gtk_window_get_size(gtk_window, &width, &height);
    facts.inner_size = {width * scale, height * scale};
    facts.outer_size = facts.inner_size;
    if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdk_window, &x, &y);
        facts.inner_position = {x * scale, y * scale};
        // The frame the window manager adds, if any; without one it is the window itself.
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        facts.outer_position = {frame.x * scale, frame.y * scale};
        facts.outer_size = {frame.width * scale, frame.height * scale};
        const GdkWindowState shown = gdk_window_get_state(gdk_window);
        facts.minimized = (shown & GDK_WINDOW_STATE_ICONIFIED) != 0;
        facts.fullscreen = (shown & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        facts.always_on_top = (shown & GDK_WINDOW_STATE_ABOVE) != 0;
    }
    facts.maximized = gtk_window_is_maximized(gtk_window) != FALSE;
    facts.focused = gtk_window_is_active(gtk_window) != FALSE;
    facts.decorated = gtk_window_get_decorated(gtk_window) != FALSE;
    facts.resizable = gtk_window_get_resizable(gtk_window) != FALSE;
    facts.closable = gtk_window_get_deletable(gtk_window) != FALSE;
    facts.visible = gtk_widget_get_visible(widget) != FALSE;
    facts.enabled = gtk_widget_get_sensitive(widget) != FALSE;
    const char* title = gtk_window_get_title(gtk_window);
    facts.title = title != nullptr ? title : "";
    if (native.web_view) {
        GtkAllocation area{};
        gtk_widget_get_allocation(GTK_WIDGET(native.web_view.get()), &area);
        facts.webview_position = {area.x * scale, area.y * scale};
        facts.webview_size = {area.width * scale, area.height * scale};
    }
    return facts;
}

}  // namespace webshell::gtk
