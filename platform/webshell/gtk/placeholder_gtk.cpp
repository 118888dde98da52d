#include "placeholder_gtk.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdint>
#include <numbers>

namespace webshell::gtk {

namespace {

// The ring's outer diameter and stroke, in logical pixels. It stands still: a turning ring would
// have the web view under it redrawn at every frame, which slowed the web engine's start by
// about a second in measurements.
constexpr double RING_DIAMETER = 34;
constexpr double RING_STROKE = 3;

constexpr const char* LOOK_KEY = "webshell-placeholder-look";

void set_source(cairo_t* cr, std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                         (rgb & 0xff) / 255.0);
}

gboolean draw_placeholder(GtkWidget* widget, cairo_t* cr, gpointer /*unused*/) {
    const auto* look =
        static_cast<const Placeholder*>(g_object_get_data(G_OBJECT(widget), LOOK_KEY));
    if (look == nullptr) {
        return FALSE;
    }
    set_source(cr, look->background);
    cairo_paint(cr);

    const double x = gtk_widget_get_allocated_width(widget) / 2.0;
    const double y = gtk_widget_get_allocated_height(widget) / 2.0;
    const double radius = (RING_DIAMETER - RING_STROKE) / 2;
    cairo_set_line_width(cr, RING_STROKE);
    set_source(cr, look->ring);
    cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    // The coloured quarter at the top, as a ring whose top border is coloured.
    set_source(cr, look->arc);
    cairo_arc(cr, x, y, radius, -0.75 * std::numbers::pi, -0.25 * std::numbers::pi);
    cairo_stroke(cr);
    return FALSE;
}

void drop_placeholder(WebKitWebView* view, GtkWidget* placeholder);

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer placeholder) {
    if (event == WEBKIT_LOAD_FINISHED) {
        drop_placeholder(view, GTK_WIDGET(placeholder));
    }
}

void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason /*reason*/,
                         gpointer placeholder) {
    drop_placeholder(view, GTK_WIDGET(placeholder));
}

void release_placeholder(gpointer placeholder, GClosure* /*closure*/) {
    g_object_unref(placeholder);
}

void drop_placeholder(WebKitWebView* view, GtkWidget* placeholder) {
    // The handlers hold the placeholder's last references: destroy it before they go.
    gtk_widget_destroy(placeholder);
    g_signal_handlers_disconnect_by_data(view, placeholder);
}

}  // namespace

void remove_placeholder_when_painted(WebKitWebView* view, GtkWidget* placeholder) {
    g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed),
                          g_object_ref(placeholder), release_placeholder, GConnectFlags{});
    g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_gone),
                          g_object_ref(placeholder), release_placeholder, GConnectFlags{});
}

GtkWidget* make_placeholder(const Placeholder& look) {
    GtkWidget* area = gtk_drawing_area_new();
    // Plain data, freed with the widget.
    auto* stored = g_new(Placeholder, 1);
    *stored = look;
    g_object_set_data_full(G_OBJECT(area), LOOK_KEY, stored, g_free);
    g_signal_connect(area, "draw", G_CALLBACK(draw_placeholder), nullptr);
    return area;
}

void show_and_paint_now(GtkWidget* toplevel) {
    gtk_widget_show_all(toplevel);
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (window == nullptr) {
        return;
    }
    // The event loop would paint on its next frame; the caller is about to keep the UI thread
    // busy for a while, so the first frame is painted here. On X11 showing a toplevel has
    // allocated and mapped it. Elsewhere (Wayland) the toplevel gets its size only when the
    // compositor first configures it, from the event loop, and nothing drawn before that is shown:
    // the loop paints the first frame there.
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_DISPLAY(gdk_window_get_display(window))) {
        return;
    }
#else
    return;
#endif
    cairo_region_t* whole = gdk_window_get_visible_region(window);
    GdkDrawingContext* frame = gdk_window_begin_draw_frame(window, whole);
    gtk_widget_draw(toplevel, gdk_drawing_context_get_cairo_context(frame));
    gdk_window_end_draw_frame(window, frame);
    cairo_region_destroy(whole);
    gdk_display_flush(gdk_window_get_display(window));
}

}  // namespace webshell::gtk
