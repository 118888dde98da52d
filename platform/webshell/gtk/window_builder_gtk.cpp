#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app_state_gtk.hpp"
#include "bridge_gtk.hpp"
#include "gobject_ptr.hpp"
#include "navigation_policy_gtk.hpp"
#include "webshell/app.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/window.hpp"
#include "window_events_gtk.hpp"
#include "window_state_gtk.hpp"

namespace webshell {

namespace {

// The inner size of a window that sets none, in logical pixels.
constexpr std::pair<double, double> DEFAULT_INNER_SIZE{800.0, 600.0};

bool usable_size(const std::optional<std::pair<double, double>>& size) {
    return !size ||
           (std::isfinite(size->first) && std::isfinite(size->second) && size->first >= 1.0 &&
            size->second >= 1.0 && size->first <= 1e6 && size->second <= 1e6);
}

int pixels(double logical) {
    return static_cast<int>(std::lround(logical));
}

}  // namespace

WindowBuilder::WindowBuilder(App& app, std::string label, AppPage start)
    : app_(app), label_(std::move(label)), start_(std::move(start)) {}

WindowBuilder& WindowBuilder::title(std::string title) {
    title_ = std::move(title);
    return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    inner_size_ = {width, height};
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    min_inner_size_ = {width, height};
    return *this;
}

WindowBuilder& WindowBuilder::on_navigation(NavigationFilter filter) {
    filter_ = std::move(filter);
    return *this;
}

os::Result<Window> WindowBuilder::build() {
    const std::shared_ptr<AppState> app = app_.handle().internal();
    // Owning the default context means being the UI thread inside the running loop; only then
    // may the application's UI members be read.
    if (!g_main_context_is_owner(g_main_context_default()) || app->loop == nullptr || app->ended) {
        return os::Error{0, "the window \"" + label_ +
                                "\" cannot be built: windows are built on the UI thread while "
                                "the application runs"};
    }
    const bool taken = std::any_of(app->windows.begin(), app->windows.end(),
                                   [this](const auto& window) { return window->label == label_; });
    if (taken) {
        return os::Error{0, "a window labelled \"" + label_ + "\" already exists"};
    }
    if (!usable_size(inner_size_) || !usable_size(min_inner_size_)) {
        return os::Error{0, "the window \"" + label_ + "\" has an unusable size"};
    }

    auto state = std::make_shared<WindowState>(label_, app, filter_);
    // Before the toplevel exists, which GTK would keep alive if this failed.
    auto bridge = gtk::make_bridge(state);
    if (!bridge) {
        return bridge.error();
    }
    // GTK owns its toplevels; the extra reference keeps the pointer valid until "destroy".
    state->window = gtk::ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(state->window.get());

    if (!title_.empty()) {
        gtk_window_set_title(window, title_.c_str());
    }
    // Logical pixels: GTK applies the display's scale factor.
    const auto [width, height] = inner_size_.value_or(DEFAULT_INNER_SIZE);
    gtk_window_set_default_size(window, pixels(width), pixels(height));
    if (min_inner_size_) {
        // Geometry hints, so the window manager learns the minimum (WM_NORMAL_HINTS).
        GdkGeometry geometry{};
        geometry.min_width = pixels(min_inner_size_->first);
        geometry.min_height = pixels(min_inner_size_->second);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (app->default_icon) {
        gtk_window_set_icon(window, app->default_icon.get());
    }

    // Every webview of the application shares its web context, where the app scheme lives. No
    // script of the shell's own is injected into any page; pages call the shell through the
    // bridge's message channel.
    state->web_view = gtk::ref_sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->web_context.get(),
                                     "user-content-manager", bridge.value().get(), nullptr)));
    gtk::follow_committed_pages(state->web_view.get());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state->web_view.get()));

    gtk::connect_window_events(*state);
    gtk::connect_navigation_policy(*state);
    state->alive = true;
    app->windows.push_back(state);

    webkit_web_view_load_uri(state->web_view.get(), app_page_url(start_.path).c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    return Window(state);
}

}  // namespace webshell
