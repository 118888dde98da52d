/*
 * Builds the test configuration and runs the application with a second thread driving its windows.
 * run_in_windows opens the windows in the setup hook, hands them to a driver thread, and keeps the
 * calling thread in the event loop until the windows are closed. The driver reads page state
 * through on_ui, and the waiting helpers poll that state until it matches or time runs out. The
 * native accessors touch GTK objects directly, so page_title and page_uri call them from inside a
 * UI task.
 */
#include "shell_harness.hpp"

#include <gtest/gtest.h>

#include <array>
#include <exception>

#include "support/webshell_test_config.hpp"

namespace webshell::testing {

namespace {

// The gradient multiplies coordinates by 8, so the largest value is 31 * 8 = 248 and still fits a
// byte.
constexpr std::size_t ICON_SIDE = 32;

// A diagonal gradient, so a row or colour mix-up shows.
const std::array<std::uint8_t, ICON_SIDE * ICON_SIDE * 4>& icon_pixels() {
    // Built on first use and kept until the program ends, so the span from test_icon_pixels stays
    // valid for any configuration that holds it.
    static const auto pixels = [] {
        std::array<std::uint8_t, ICON_SIDE * ICON_SIDE * 4> rgba{};
        for (std::size_t y = 0; y < ICON_SIDE; ++y) {
            for (std::size_t x = 0; x < ICON_SIDE; ++x) {
                // Rows lie one after another, four bytes a pixel: x = 3, y = 2 starts at (2 * 32 +
                // 3) * 4 = 268 and holds 24, 16, 0x5a, 0xff.
                auto* pixel = &rgba[(y * ICON_SIDE + x) * 4];
                pixel[0] = static_cast<std::uint8_t>(x * 8);
                pixel[1] = static_cast<std::uint8_t>(y * 8);
                pixel[2] = 0x5a;
                pixel[3] = 0xff;
            }
        }
        return rgba;
    }();
    return pixels;
}

}  // namespace

Config test_config(std::map<std::string, std::string_view, std::less<>> assets) {
    Config config = test_config();
    config.identity.product_name = "shelltest";
    config.package.description = "a test application";
    config.default_window_icon = Icon{test_icon_pixels(), static_cast<std::uint32_t>(ICON_SIDE),
                                      static_cast<std::uint32_t>(ICON_SIDE)};
    for (const auto& [path, content] : assets) {
        config.assets.entries.emplace(path, bytes_of(content));
    }
    return config;
}

std::span<const std::uint8_t> test_icon_pixels() {
    return icon_pixels();
}

// The condition is tested before the clock, so it runs at least once even with no patience. It is
// not interrupted, so a slow condition can take the wait past the deadline.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

GtkWindow* native_window(const Window& window) {
    const gtk::NativeWindowGtk* native = gtk::native_of(*window.state());
    return native != nullptr && native->window ? GTK_WINDOW(native->window.get()) : nullptr;
}

WebKitWebView* native_web_view(const Window& window) {
    const gtk::NativeWindowGtk* native = gtk::native_of(*window.state());
    return native != nullptr ? native->web_view.get() : nullptr;
}

std::string page_title(const Window& window) {
    // The task holds its own copy of the window because it may still run after on_ui has given up
    // waiting. The title is copied into a string on the UI thread, since WebKit owns the text
    // behind the pointer.
    return on_ui([window] {
        WebKitWebView* view = native_web_view(window);
        const char* title = view != nullptr ? webkit_web_view_get_title(view) : nullptr;
        return std::string(title != nullptr ? title : "");
    });
}

std::string page_uri(const Window& window) {
    return on_ui([window] {
        WebKitWebView* view = native_web_view(window);
        const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
        return std::string(uri != nullptr ? uri : "");
    });
}

bool wait_for_title(const Window& window, std::string_view title) {
    return wait_until([&] { return page_title(window) == title; });
}

// The title must differ from the one the page already has, or the wait succeeds before the script
// has run. A refused eval returns false at once.
bool eval_and_wait_for_title(const Window& window, std::string script, std::string_view title) {
    if (!window.eval(std::move(script))) {
        return false;
    }
    return wait_for_title(window, title);
}

os::Result<Window> open_main_window(App& app) {
    return WindowBuilder(app, "main", AppPage{"index.html"}).build();
}

os::Result<void> run_in_windows(Config config, const OpenWindows& open,
                                std::function<void(const std::vector<Window>&)> body,
                                Builder builder) {
    std::jthread driver;  // joined on every way out
    builder.setup([&](App& app) -> os::Result<void> {
        auto windows = open(app);
        if (!windows) {
            return windows.error();
        }
        // The thread owns the windows and the body, so nothing it uses dies when the setup hook
        // returns. Moving the body out means that the hook can serve one run.
        driver = std::jthread([windows = std::move(windows.value()), body = std::move(body)] {
            try {
                // An exception leaving a thread's function would terminate the whole test program,
                // so it becomes a test failure here.
                body(windows);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the driver failed: " << error.what();
            }
            // Whatever happened, the loop must end for the test to go on.
            for (const auto& window : windows) {
                (void)window.close();
            }
        });
        return {};
    });
    auto result = std::move(builder).run(std::move(config));
    // If opening failed, no thread was started, and joining an empty jthread would throw.
    // Otherwise the join ensures that the body has finished with the test's locals before the
    // result is returned.
    if (driver.joinable()) {
        driver.join();
    }
    return result;
}

os::Result<void> run_in_window(Config config, const OpenWindow& open,
                               std::function<void(const Window&)> body, Builder builder) {
    // Wraps the single window in a one-element vector, which is why front() has an element to
    // return. open can be captured by reference because run_in_windows does not return before the
    // run has ended.
    return run_in_windows(
        std::move(config),
        [&open](App& app) -> os::Result<std::vector<Window>> {
            auto window = open(app);
            if (!window) {
                return window.error();
            }
            return std::vector<Window>{window.value()};
        },
        [body = std::move(body)](const std::vector<Window>& windows) { body(windows.front()); },
        std::move(builder));
}

}  // namespace webshell::testing
