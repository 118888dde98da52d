#include "webshell/app_state.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace webshell {

std::string readable_type_name(std::type_index type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

namespace {

void call_window_event_handler(const AppState& app, const WindowEventHandler& handler,
                               const Window& window, const WindowEvent& event) {
    try {
        handler(window, event);
    } catch (const std::exception& error) {
        app.engine->report_failure("a window-event handler of window \"" + window.label() +
                                   "\" failed: " + error.what());
    } catch (...) {
        app.engine->report_failure("a window-event handler of window \"" + window.label() +
                                   "\" failed");
    }
}

}  // namespace

void AppState::deliver(Window window, WindowEvent event) {
    if (ended) {
        return;
    }
    pending_.emplace_back(std::move(window), std::move(event));
    if (setup_done) {
        drain_pending_events();
    }
}

void AppState::drain_pending_events() {
    // A handler that causes another event (closing a window, say) sees it after it returns.
    if (delivering_) {
        return;
    }
    delivering_ = true;
    while (!pending_.empty() && !ended) {
        const auto [window, event] = std::move(pending_.front());
        pending_.pop_front();
        for (const auto& handler : window_event_handlers) {
            call_window_event_handler(*this, handler, window, event);
        }
    }
    delivering_ = false;
}

void AppState::quit_if_no_window_left() {
    if (setup_done && windows.empty() && running) {
        engine->quit();
    }
}

}  // namespace webshell
