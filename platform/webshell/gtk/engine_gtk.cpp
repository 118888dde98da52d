#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app_scheme_gtk.hpp"
#include "display_gtk.hpp"
#include "download_policy_gtk.hpp"
#include "end_requests_gtk.hpp"
#include "gobject_ptr.hpp"
#include "native_window_gtk.hpp"
#include "proxy_settings_gtk.hpp"
#include "software_renderer_gtk.hpp"
#include "ui_dispatch.hpp"
#include "webshell/engine.hpp"
#include "website_data_gtk.hpp"
#include "window_icon_gtk.hpp"

namespace webshell::gtk {

namespace {

// GTK 3 with WebKitGTK: the default main context is the UI thread's, and one web context per
// run holds the app scheme every web view shares.
class GtkEngine final : public engine::Engine {
  public:
    os::Result<void> open_display() override { return gtk::open_display(); }

    os::Result<void> start(std::shared_ptr<const Config> config) override {
        config_ = config;
        name_program_after(config->identity.identifier);
        default_icon_ = pixbuf_from_icon(config->default_window_icon);
        loop_.reset(g_main_loop_new(nullptr, FALSE));
        return {};
    }

    void run() override {
        if (loop_) {
            g_main_loop_run(loop_.get());
        }
    }

    void quit() override {
        if (loop_) {
            g_main_loop_quit(loop_.get());
        }
    }

    void stop() noexcept override {
        end_requests_.stop();
        loop_.reset();
        web_context_.reset();
        config_.reset();
        web_settings_.reset();
        default_icon_.reset();
    }

    void post(std::function<void()> task) override { post_to_ui(std::move(task)); }

    bool on_ui_thread() const noexcept override {
        // GTK's thread is the one that owns the default main context while the loop runs.
        return g_main_context_is_owner(g_main_context_default()) != FALSE;
    }

    os::Result<std::unique_ptr<engine::NativeWindow>> create_window(
        const std::shared_ptr<WindowState>& core, const engine::WindowSettings& settings) override {
        auto native = create_native_window(
            core, settings, [this] { return web_engine(); }, default_icon_.get());
        if (!native) {
            return native.error();
        }
        return std::unique_ptr<engine::NativeWindow>(std::move(native.value()));
    }

    void watch_end_requests(std::function<void(std::string_view why)> on_request) override {
        end_requests_.start(std::move(on_request));
    }

    void report_failure(std::string_view message) noexcept override {
        g_critical("%.*s", static_cast<int>(message.size()), message.data());
    }

  private:
    // Desktops tie a window to its menu entry by the name the program gives: on Wayland the
    // window's app_id is GLib's program name, which is the executable's name until told
    // otherwise; the entry is named after the application's identifier. So the program takes the
    // identifier as its name before any window exists. The X11 class (WM_CLASS), which display
    // opening derived from the executable's name and the entry's StartupWMClass names, stays.
    static void name_program_after(const std::string& identifier) {
        if (!identifier.empty()) {
            g_set_prgname(identifier.c_str());
        }
    }

    // The web context and settings, made for the first window: they take a good part of a
    // second to make, which the first window's placeholder covers.
    WebEngineResources web_engine() {
        if (!web_context_) {
            // The application's own folders, carried over from the program's before the first
            // web view can use them.
            web_context_ = adopt(webkit_web_context_new_with_website_data_manager(
                website_data_manager(config_->identity.identifier,
                                     config_->identity.earlier_program_name.value_or(""))
                    .get()));
            // One page at a time, never a way back: no back-forward page cache, no memory cache.
            webkit_web_context_set_cache_model(web_context_.get(),
                                               WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
            web_settings_ = adopt(webkit_settings_new());
            avoid_software_gl(web_settings_.get(), gdk_display_get_default());
            register_app_scheme(web_context_.get(), config_);
            download_saver_.serve(web_context_.get());
            bypass_proxy_for_loopback(web_context_.get());
        }
        return {web_context_.get(), web_settings_.get()};
    }

    std::shared_ptr<const Config> config_;
    GMainLoopPtr loop_;
    DownloadSaver download_saver_;  // outlives the web context it serves
    GObjectPtr<WebKitWebContext> web_context_;
    GObjectPtr<WebKitSettings> web_settings_;  // every web view's, as the display allows
    GObjectPtr<GdkPixbuf> default_icon_;       // absent when the record's icon is unusable
    EndRequestWatch end_requests_;
};

}  // namespace

}  // namespace webshell::gtk

namespace webshell::engine {

std::shared_ptr<Engine> make_default_engine() {
    return std::make_shared<gtk::GtkEngine>();
}

}  // namespace webshell::engine
