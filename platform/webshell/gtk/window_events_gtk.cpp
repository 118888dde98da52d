#include "window_events_gtk.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "native_window_gtk.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"

namespace webshell::gtk {

namespace {

NativeWindowGtk& native_from(gpointer data) {
    return *static_cast<NativeWindowGtk*>(data);
}

void deliver(NativeWindowGtk& native, WindowEvent event) {
    engine::window_event(native.core, std::move(event));
}

gboolean on_delete_event(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
    deliver(native_from(data), window_event::CloseRequested{});
    // FALSE lets GTK go on and destroy the window: handlers see the request but cannot veto it.
    return FALSE;
}

gboolean on_focus_in(GtkWidget* /*widget*/, GdkEventFocus* /*event*/, gpointer data) {
    deliver(native_from(data), window_event::Focused{true});
    return FALSE;
}

gboolean on_focus_out(GtkWidget* /*widget*/, GdkEventFocus* /*event*/, gpointer data) {
    deliver(native_from(data), window_event::Focused{false});
    return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto& native = native_from(data);
    // GTK reports logical pixels; the handlers get physical ones.
    const int scale = gtk_widget_get_scale_factor(widget);
    const std::pair size{event->width * scale, event->height * scale};
    const std::pair position{event->x * scale, event->y * scale};
    // The core reports only what changed.
    deliver(native, window_event::Resized{size.first, size.second});
    deliver(native, window_event::Moved{position.first, position.second});
    return FALSE;
}

void on_destroy(GtkWidget* /*widget*/, gpointer data) {
    auto& native = native_from(data);
    // Holds the window, and with it `native`, until the end of this handler.
    const std::shared_ptr<WindowState> core = native.core.shared_from_this();

    // Nothing of ours may run for this window any more: the webview goes with it.
    g_signal_handlers_disconnect_by_data(native.window.get(), &native);
    if (native.web_view) {
        g_signal_handlers_disconnect_by_data(native.web_view.get(), &native);
    }
    // GTK holds its own reference while it destroys the window, so ours can go now, on the UI
    // thread, whichever thread drops the last handle later.
    native.web_view.reset();
    native.window.reset();

    engine::window_destroyed(*core);
}

}  // namespace

void connect_window_events(NativeWindowGtk& native) {
    GtkWidget* window = native.window.get();
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &native);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), &native);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), &native);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &native);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &native);
}

}  // namespace webshell::gtk
