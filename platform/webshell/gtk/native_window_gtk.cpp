#include "native_window_gtk.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "bridge_gtk.hpp"
#include "context_menu_gtk.hpp"
#include "navigation_policy_gtk.hpp"
#include "page_recovery_gtk.hpp"
#include "page_requests_gtk.hpp"
#include "placeholder_gtk.hpp"
#include "policy_decisions_gtk.hpp"
#include "webshell/app_state.hpp"
#include "window_events_gtk.hpp"

namespace webshell::gtk {

namespace {

int pixels(double logical) {
    return static_cast<int>(std::lround(logical));
}

}  // namespace

void NativeWindowGtk::eval(const std::string& script) {
    if (web_view) {
        webkit_web_view_evaluate_javascript(web_view.get(), script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

void NativeWindowGtk::navigate(const std::string& url) {
    if (web_view) {
        // The navigation filter judges this like any other navigation.
        webkit_web_view_load_uri(web_view.get(), url.c_str());
    }
}

void NativeWindowGtk::reload() {
    if (web_view) {
        webkit_web_view_reload(web_view.get());
    }
}

// The web view outlives its web processes: it starts a new one with its next load.
os::Result<void> NativeWindowGtk::renew_webview() {
    return {};
}

void NativeWindowGtk::request_close() {
    if (window) {
        // The same path as a window manager's close request: delete-event, then destruction.
        gtk_window_close(GTK_WINDOW(window.get()));
    }
}

void NativeWindowGtk::present() {
    if (!window) {
        return;
    }
    // A window manager that guards against windows stealing the focus lets a window come to the
    // front only for a time newer than the user's last interaction; the X server's time now is.
    // Elsewhere (Wayland) the compositor decides on its own.
    guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    if (GdkWindow* surface = gtk_widget_get_window(window.get());
        surface != nullptr && GDK_IS_X11_WINDOW(surface)) {
        time = gdk_x11_get_server_time(surface);
    }
#endif
    gtk_window_deiconify(GTK_WINDOW(window.get()));
    gtk_window_present_with_time(GTK_WINDOW(window.get()), time);
}

void NativeWindowGtk::destroy() {
    if (window) {
        gtk_widget_destroy(window.get());
    }
}

NativeWindowGtk* native_of(const WindowState& core) noexcept {
    return static_cast<NativeWindowGtk*>(core.native.get());
}

os::Result<std::unique_ptr<NativeWindowGtk>> create_native_window(
    const std::shared_ptr<WindowState>& core, const engine::WindowSettings& settings,
    const std::function<WebEngineResources()>& web_engine, GdkPixbuf* icon) {
    // Before the toplevel exists, which GTK would keep alive if this failed.
    auto bridge = make_bridge(core);
    if (!bridge) {
        return bridge.error();
    }
    auto native = std::make_unique<NativeWindowGtk>(*core);
    // GTK owns its toplevels; the extra reference keeps the pointer valid until "destroy".
    native->window = ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(native->window.get());

    if (!settings.title.empty()) {
        gtk_window_set_title(window, settings.title.c_str());
    }
    // Logical pixels: GTK applies the display's scale factor.
    const auto [width, height] = settings.inner_size;
    gtk_window_set_default_size(window, pixels(width), pixels(height));
    if (settings.min_inner_size) {
        // Geometry hints, so the window manager learns the minimum (WM_NORMAL_HINTS).
        GdkGeometry geometry{};
        geometry.min_width = pixels(settings.min_inner_size->first);
        geometry.min_height = pixels(settings.min_inner_size->second);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (icon != nullptr) {
        gtk_window_set_icon(window, icon);
    }
    // The web view fills the window; a placeholder lies over it until the first page is painted.
    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window), layers);
    GtkWidget* placeholder = nullptr;
    if (settings.placeholder) {
        placeholder = make_placeholder(*settings.placeholder);
        gtk_overlay_add_overlay(GTK_OVERLAY(layers), placeholder);
        show_and_paint_now(GTK_WIDGET(window));
    }
    const WebEngineResources resources = web_engine();

    // Every webview of the application shares its web context, where the app scheme lives. No
    // script of the shell's own is injected into any page; pages call the shell through the
    // bridge's message channel.
    native->web_view = ref_sink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", resources.context, "settings",
                     resources.settings, "user-content-manager", bridge.value().get(), nullptr)));
    follow_committed_pages(native->web_view.get());
    gtk_container_add(GTK_CONTAINER(layers), GTK_WIDGET(native->web_view.get()));
    if (placeholder != nullptr) {
        remove_placeholder_when_painted(native->web_view.get(), placeholder);
    }

    connect_window_events(*native);
    connect_navigation_policy(*native);
    decide_policies(*native);
    report_process_failures(*native);
    deny_page_requests(native->web_view.get());
    limit_context_menu(native->web_view.get());

    webkit_web_view_load_uri(native->web_view.get(), settings.start_url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    return native;
}

}  // namespace webshell::gtk
