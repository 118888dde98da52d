#include "webshell/engine.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "webshell/app_state.hpp"
#include "webshell/url.hpp"

namespace webshell {

namespace {

// Records `now` as the geometry last reported; false when it is what was reported last. Systems
// report a move or a resize that changes nothing (a window shown again, a style changed).
template <class Geometry>
bool changed(std::optional<Geometry>& reported, const Geometry& now) {
    if (reported == now) {
        return false;
    }
    reported = now;
    return true;
}

}  // namespace

void engine::window_event(WindowState& window, WindowEvent event) {
    if (const auto* resized = std::get_if<window_event::Resized>(&event)) {
        if (!changed(window.reported_size, *resized)) {
            return;
        }
    } else if (const auto* moved = std::get_if<window_event::Moved>(&event)) {
        if (!changed(window.reported_position, *moved)) {
            return;
        }
    }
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
