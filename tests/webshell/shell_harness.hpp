#pragma once

// Drives the real webshell in-process: the test's thread runs the event loop (it is the UI
// thread), while a driver thread acts as other threads of a program would and inspects the page
// through the UI thread (run_in_window).

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "webshell/app.hpp"
#include "webshell/config.hpp"
#include "webshell/gtk/native_window_gtk.hpp"
#include "webshell/gtk/ui_dispatch.hpp"
#include "webshell/window.hpp"

namespace webshell::testing {

using namespace std::chrono_literals;

// How long a driver waits for anything the page or the loop should do.
inline constexpr std::chrono::seconds PATIENCE{20};

// The bytes of a string literal as an asset.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A record with the given assets and a recognisable 32x32 default window icon.
Config test_config(std::map<std::string, std::string_view, std::less<>> assets);

// The pixels of test_config's default window icon.
std::span<const std::uint8_t> test_icon_pixels();

// Runs `task` on the UI thread and returns its result. Throws when the UI thread does not run it
// within PATIENCE (the loop has ended).
template <class Task>
auto on_ui(Task task) -> std::invoke_result_t<Task> {
    using Value = std::invoke_result_t<Task>;
    auto promise = std::make_shared<std::promise<Value>>();
    auto future = promise->get_future();
    gtk::post_to_ui([promise, task = std::move(task)]() mutable {
        if constexpr (std::is_void_v<Value>) {
            task();
            promise->set_value();
        } else {
            promise->set_value(task());
        }
    });
    if (future.wait_for(PATIENCE) != std::future_status::ready) {
        throw std::runtime_error("the UI thread did not run the task");
    }
    return future.get();
}

// Polls `condition` until it holds; false when PATIENCE runs out first.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = PATIENCE);

// The page's title and address, read on the UI thread ("" when the window is gone).
std::string page_title(const Window& window);
std::string page_uri(const Window& window);

// Waits until the page's title is `title`; false on time-out.
bool wait_for_title(const Window& window, std::string_view title);

// Runs `script` in the page and waits until the title it sets is `title`.
bool eval_and_wait_for_title(const Window& window, std::string script, std::string_view title);

// The GTK objects behind a window (UI thread only; null once the window is gone).
GtkWindow* native_window(const Window& window);
WebKitWebView* native_web_view(const Window& window);

// Opens what a test needs in the setup hook (UI thread).
using OpenWindow = std::function<os::Result<Window>(App&)>;
using OpenWindows = std::function<os::Result<std::vector<Window>>(App&)>;

// The window most tests need: "main", on the application's index.html, with the defaults.
os::Result<Window> open_main_window(App& app);

// Runs the application on `config` and returns the run's result once everything has ended. The
// setup hook opens the windows that `open` builds (a failure there ends the run with it); a
// driver thread then runs `body` with them and, when the body has returned or failed, closes them
// so that the loop ends. An exception in the body is a test failure. `builder` may carry state
// and window-event handlers of the test's own; its setup hook is replaced.
os::Result<void> run_in_windows(Config config, const OpenWindows& open,
                                std::function<void(const std::vector<Window>&)> body,
                                Builder builder = Builder::make_default());

// The same with one window.
os::Result<void> run_in_window(Config config, const OpenWindow& open,
                               std::function<void(const Window&)> body,
                               Builder builder = Builder::make_default());

}  // namespace webshell::testing
