#include "shell/setup_hook.hpp"

#include <string>
#include <utility>

#include "backend/backend_launch.hpp"
#include "backend/backend_process.hpp"
#include "backend/supervisor_thread.hpp"
#include "config/app_identity.hpp"
#include "config/loading_look.hpp"
#include "fatal.hpp"
#include "shell/navigation_filter.hpp"
#include "shell/single_instance.hpp"
#include "webshell/window.hpp"

namespace corvessa {

namespace {

// The main window's content area, in logical pixels.
constexpr double MAIN_WINDOW_WIDTH = 1280;
constexpr double MAIN_WINDOW_HEIGHT = 800;
constexpr double MAIN_WINDOW_MIN_WIDTH = 960;
constexpr double MAIN_WINDOW_MIN_HEIGHT = 600;

}  // namespace

os::Result<void> setup(webshell::App& app) {
    auto window = webshell::WindowBuilder(app, std::string(MAIN_WINDOW_LABEL),
                                          webshell::AppPage{"index.html"})
                      .title(CORVESSA_APP_TITLE_TEXT)
                      .inner_size(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT)
                      .min_inner_size(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT)
                      .on_navigation(allow_navigation)
                      .placeholder(LOADING_LOOK)
                      .build();
    if (!window) {
        // Nothing else starts: no backend, no supervisor.
        return window.error();
    }
    // A backend or supervisor that cannot start ends the process here, on the UI thread; the
    // exception must not travel up into the shell's event loop.
    try {
        const webshell::AppHandle handle = app.handle();
        os::Child backend = spawn_backend(handle.resource_dir());
        store_backend(handle.state<BackendProcess>(), std::move(backend));
        serve_show_requests(window.value(), handle);
        start_supervisor(std::move(window).value(), handle);
    } catch (const FatalError& error) {
        exit_fatal(error.what());
    }
    return {};
}

}  // namespace corvessa
