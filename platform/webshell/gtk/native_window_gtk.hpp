#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gobject_ptr.hpp"
#include "os/result.hpp"
#include "webshell/engine.hpp"

namespace webshell {
struct WindowState;
}

namespace webshell::gtk {

// A GTK toplevel with its web view, the engine's half of one window. Owned by the window's
// WindowState, which outlives it; UI thread only. The GTK references are dropped when the
// toplevel is destroyed, so what remains may be released on any thread.
class NativeWindowGtk final : public engine::NativeWindow {
  public:
    explicit NativeWindowGtk(WindowState& core_) : core(core_) {}

    void eval(const std::string& script) override;
    void navigate(const std::string& url) override;
    void reload() override;
    os::Result<void> renew_webview() override;
    void request_close() override;
    void present() override;
    void destroy() override;

    WindowState& core;
    GObjectPtr<GtkWidget> window;
    GObjectPtr<WebKitWebView> web_view;
};

// The GTK half of `core`, or null while it has none.
NativeWindowGtk* native_of(const WindowState& core) noexcept;

// What every web view of the application shares.
struct WebEngineResources {
    WebKitWebContext* context;
    WebKitSettings* settings;
};

// Builds the toplevel and web view of `core` (see engine::Engine::create_window); `icon` may be
// null. `web_engine` gives the shared resources; it is asked once the toplevel with its placeholder
// is on screen, so that making them, the slowest step of a first window, happens while the user
// already sees the window. UI thread.
os::Result<std::unique_ptr<NativeWindowGtk>> create_native_window(
    const std::shared_ptr<WindowState>& core, const engine::WindowSettings& settings,
    const std::function<WebEngineResources()>& web_engine, GdkPixbuf* icon);

}  // namespace webshell::gtk
