// The engine's side of PageRecovery: the live clock, the platform's log route and the window.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"
#include "webshell/platform_log_hook.hpp"

namespace webshell {

namespace {

// The records of the core go where the engines' own go, under the same target.
void log_platform(PlatformLogLevel level, std::string_view message) noexcept {
    log_through_hook(level, message);
}

}  // namespace

Recovery engine::page_process_failed(WindowState& window, ProcessFailure failure) {
    auto answer = window.page.failed(window.label, failure, std::chrono::steady_clock::now());
    log_platform(answer.level, answer.message);
    return answer.recovery;
}

void engine::show_page_again(WindowState& window) {
    if (!window.alive || !window.native) {
        return;
    }
    const PageRecovery::Showing showing = window.page.show_again();
    window.native->navigate(showing.url);
    if (showing.gave_up) {
        window_event(window, window_event::PageLost{});
    }
}

void engine::page_loaded(WindowState& window) {
    if (!window.alive || !window.native) {
        return;
    }
    for (const std::string& script : window.page.page_loaded()) {
        window.native->eval(script);
    }
}

}  // namespace webshell
