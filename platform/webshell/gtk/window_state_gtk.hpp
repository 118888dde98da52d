#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gobject_ptr.hpp"
#include "webshell/window.hpp"

namespace webshell {

struct AppState;

// Last geometry reported to the handlers, in physical pixels, so only changes are reported.
struct ReportedGeometry {
    std::optional<std::pair<int, int>> size;
    std::optional<std::pair<int, int>> position;
};

// The window behind every Window handle. `label` and `app` are fixed at creation and `alive` is
// atomic, so handles read them from any thread; every other member belongs to the UI thread. The
// GTK references are dropped on the UI thread when the window is destroyed.
struct WindowState : std::enable_shared_from_this<WindowState> {
    WindowState(std::string label_, std::shared_ptr<AppState> app_, NavigationFilter filter_)
        : label(std::move(label_)), app(std::move(app_)), navigation_filter(std::move(filter_)) {}

    const std::string label;
    const std::shared_ptr<AppState> app;
    std::atomic<bool> alive{false};

    // UI thread only.
    NavigationFilter navigation_filter;
    gtk::GObjectPtr<GtkWidget> window;
    gtk::GObjectPtr<WebKitWebView> web_view;
    ReportedGeometry reported;
};

}  // namespace webshell
