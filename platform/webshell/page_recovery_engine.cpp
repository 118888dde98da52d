// The engine's side of PageRecovery: the live clock, the platform's log route, and the answer
// carried out on the window through its NativeWindow.

#include <chrono>
#include <cstdio>
#include <memory>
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

// Loads what the window showed, or, when the window gave up, its start page, and tells the
// handlers that the page is lost. A new webview is made while the UI thread's messages run, which
// may have closed the window meanwhile.
void show_page_again(WindowState& window) {
    if (!window.alive || !window.native) {
        return;
    }
    const PageRecovery::Showing showing = window.page.show_again();
    window.native->navigate(showing.url);
    if (showing.gave_up) {
        engine::window_event(window, window_event::PageLost{});
    }
}

void recover(WindowState& window, Recovery recovery, bool webview_lost) {
    if (!window.alive || !window.native) {
        return;
    }
    switch (recovery) {
        case Recovery::none:
            return;
        case Recovery::reload:
            window.native->reload();
            return;
        case Recovery::show_again:
            if (webview_lost) {
                if (auto renewed = window.native->renew_webview(); !renewed) {
                    log_platform(
                        PlatformLogLevel::error,
                        "window \"" + window.label +
                            "\": the webview cannot be created again: " + renewed.error().text);
                    return;
                }
            }
            show_page_again(window);
            return;
    }
}

// Writes the record of `answer` and carries out its recovery once the engine's event is over.
// Not from inside the engine's event that reported it: an engine may not load a page there, nor
// create a webview (which runs the UI thread's messages). The window may be gone by the time this
// runs.
void answer_later(WindowState& window, const PageRecovery::Answer& answer, bool webview_lost) {
    log_platform(answer.level, answer.message);
    if (answer.recovery != Recovery::none) {
        window.app->engine->post(
            [weak = window.weak_from_this(), recovery = answer.recovery, webview_lost] {
                if (const auto state = weak.lock()) {
                    recover(*state, recovery, webview_lost);
                }
            });
    }
}

}  // namespace

Recovery engine::page_process_failed(WindowState& window, ProcessFailure failure) {
    const auto answer = window.page.failed(window.label, failure, std::chrono::steady_clock::now());
    answer_later(window, answer, failure.process == EngineProcess::browser);
    return answer.recovery;
}

void engine::refused_page_committed(WindowState& window, std::string_view url) {
    answer_later(
        window,
        window.page.refused_page_committed(window.label, url, std::chrono::steady_clock::now()),
        false);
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
