#include "webshell/engine.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "webshell/app_state.hpp"
#include "webshell/url.hpp"

namespace webshell {

void engine::window_event(WindowState& window, WindowEvent event) {
    window.app->deliver(Window(window.shared_from_this()), std::move(event));
}

void engine::window_destroyed(WindowState& window) {
    const std::shared_ptr<WindowState> self = window.shared_from_this();
    self->alive = false;
    auto& windows = self->app->windows;
    windows.erase(std::remove(windows.begin(), windows.end(), self), windows.end());
    self->app->deliver(Window(self), window_event::Destroyed{});
    self->app->quit_if_no_window_left();
}

bool engine::navigation_allowed(const WindowState& window, std::string_view url) {
    if (!window.navigation_filter) {
        return true;
    }
    const std::optional<Url> parsed = Url::parse(std::string(url));
    if (!parsed) {
        // A filter can only judge what it can read.
        return false;
    }
    try {
        return window.navigation_filter(*parsed);
    } catch (const std::exception& error) {
        window.app->engine->report_failure("the navigation filter failed on " + std::string(url) +
                                           ": " + error.what());
    } catch (...) {
        window.app->engine->report_failure("the navigation filter failed on " + std::string(url));
    }
    return false;
}

}  // namespace webshell
