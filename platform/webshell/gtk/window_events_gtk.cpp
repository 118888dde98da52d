#include "window_events_gtk.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app_state_gtk.hpp"
#include "window_state_gtk.hpp"

namespace webshell::gtk {

namespace {

WindowState& state_of(gpointer data) {
    return *static_cast<WindowState*>(data);
}

void deliver(WindowState& state, WindowEvent event) {
    state.app->deliver(Window(state.shared_from_this()), std::move(event));
}

gboolean on_delete_event(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
    deliver(state_of(data), window_event::CloseRequested{});
    // FALSE lets GTK go on and destroy the window: handlers see the request but cannot veto it.
    return FALSE;
}

gboolean on_focus_in(GtkWidget* /*widget*/, GdkEventFocus* /*event*/, gpointer data) {
    deliver(state_of(data), window_event::Focused{true});
    return FALSE;
}

gboolean on_focus_out(GtkWidget* /*widget*/, GdkEventFocus* /*event*/, gpointer data) {
    deliver(state_of(data), window_event::Focused{false});
    return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto& state = state_of(data);
    // GTK reports logical pixels; the handlers get physical ones.
    const int scale = gtk_widget_get_scale_factor(widget);
    const std::pair size{event->width * scale, event->height * scale};
    const std::pair position{event->x * scale, event->y * scale};
    if (state.reported.size != size) {
        state.reported.size = size;
        deliver(state, window_event::Resized{size.first, size.second});
    }
    if (state.reported.position != position) {
        state.reported.position = position;
        deliver(state, window_event::Moved{position.first, position.second});
    }
    return FALSE;
}

void on_destroy(GtkWidget* /*widget*/, gpointer data) {
    const std::shared_ptr<WindowState> self = state_of(data).shared_from_this();
    self->alive = false;

    // Nothing of ours may run for this window any more: the webview goes with it.
    g_signal_handlers_disconnect_by_data(self->window.get(), self.get());
    if (self->web_view) {
        g_signal_handlers_disconnect_by_data(self->web_view.get(), self.get());
    }
    // GTK holds its own reference while it destroys the window, so ours can go now, on the UI
    // thread, whichever thread drops the last handle later.
    self->web_view.reset();
    self->window.reset();

    auto& windows = self->app->windows;
    windows.erase(std::remove(windows.begin(), windows.end(), self), windows.end());

    deliver(*self, window_event::Destroyed{});
    self->app->quit_if_no_window_left();
}

}  // namespace

void connect_window_events(WindowState& state) {
    GtkWidget* window = state.window.get();
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &state);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), &state);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), &state);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &state);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &state);
}

}  // namespace webshell::gtk
