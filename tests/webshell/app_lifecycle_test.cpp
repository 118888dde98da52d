// The application's life on a real GTK loop: plugins and the setup hook around real windows, window
// events and the end of the event loop. What needs no display is in app_core_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "shell_harness.hpp"
#include "webshell/app.hpp"
#include "webshell/app_state.hpp"

namespace webshell::testing {
namespace {

constexpr std::string_view PAGE = "<!doctype html><title>index</title><p>index</p>";

struct Counter {
    explicit Counter(int start) : value(start) {}
    int value;
};

// What happens, in order, across plugins and the setup hook.
struct BuildCase {
    const char* name;
    std::vector<os::Result<void>> plugin_results;  // one plugin per entry, named p0, p1, ...
    os::Result<void> setup_result;
    bool setup_throws;
    std::vector<std::string> expected_calls;
    std::optional<os::Error> expected_error;  // text compared as a substring
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BuildCase& c, std::ostream* out) {
    *out << c.name;
}

class BuildOrder : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildOrder, PluginsThenSetupAndErrorsEndTheRun) {
    const BuildCase& c = GetParam();
    std::vector<std::string> calls;
    std::optional<Window> built;
    std::weak_ptr<AppState> app_state;
    int window_events = 0;

    auto builder = Builder::make_default();
    for (std::size_t i = 0; i < c.plugin_results.size(); ++i) {
        const std::string name = "p" + std::to_string(i);
        builder.plugin({name, [&calls, name, result = c.plugin_results[i]](const AppHandle&) {
                            calls.push_back(name);
                            return result;
                        }});
    }
    builder.setup([&](App& app) -> os::Result<void> {
        calls.push_back("setup");
        app_state = app.handle().internal();
        // A window built before the hook fails must not outlive the failed run.
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        EXPECT_TRUE(window.ok());
        if (window.ok()) {
            built = window.value();
        }
        if (c.setup_throws) {
            throw std::runtime_error("boom");
        }
        if (c.setup_result.ok()) {
            EXPECT_TRUE(built->close().ok());
        }
        return c.setup_result;
    });
    builder.on_window_event([&](const Window&, const WindowEvent&) { ++window_events; });

    const auto result = std::move(builder).run(test_config({{"/index.html", PAGE}}));

    EXPECT_EQ(calls, c.expected_calls);
    if (c.expected_error) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.expected_error->code);
        EXPECT_NE(result.error().text.find(c.expected_error->text), std::string::npos)
            << result.error().text;
    } else {
        EXPECT_TRUE(result.ok()) << result.error().text;
    }
    if (built) {
        EXPECT_FALSE(built->is_alive());
    }
    if (c.expected_error && built) {
        // A failed set-up delivers no window event at all.
        EXPECT_EQ(window_events, 0);
    }
    // Once the last handle is gone, nothing of the run keeps the application alive.
    built.reset();
    EXPECT_TRUE(app_state.expired());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildOrder,
    ::testing::Values(
        BuildCase{"all_succeed",
                  {os::Result<void>{}, os::Result<void>{}},
                  {},
                  false,
                  {"p0", "p1", "setup"},
                  std::nullopt},
        BuildCase{"plugin_fails",
                  {os::Result<void>{}, os::Error{13, "Permission denied"}, os::Result<void>{}},
                  {},
                  false,
                  {"p0", "p1"},
                  os::Error{13, "initialising the plugin \"p1\" failed: Permission denied"}},
        BuildCase{"setup_fails",
                  {os::Result<void>{}},
                  os::Failure{"no window for you"},
                  false,
                  {"p0", "setup"},
                  os::Failure{"no window for you"}},
        BuildCase{"setup_throws",
                  {},
                  {},
                  true,
                  {"setup"},
                  os::Failure{"the setup hook raised an exception: boom"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SetupHook, RunsBeforeAnyWindowEventIsDelivered) {
    std::vector<std::string> sequence;  // UI thread only
    bool saw_configure_during_setup = false;
    auto builder = Builder::make_default();
    builder.setup([&](App& app) -> os::Result<void> {
        sequence.push_back("setup-begin");
        auto window =
            WindowBuilder(app, "main", AppPage{"index.html"}).inner_size(400, 300).build();
        if (!window) {
            return window.error();
        }
        // Let the window be mapped and configured while the hook still runs: those events must
        // wait until it has returned.
        const gulong handler =
            g_signal_connect(native_window(window.value()), "configure-event",
                             G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer seen) -> gboolean {
                                 *static_cast<bool*>(seen) = true;
                                 return FALSE;
                             }),
                             &saw_configure_during_setup);
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (!saw_configure_during_setup && std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
        }
        g_signal_handler_disconnect(native_window(window.value()), handler);
        sequence.push_back("setup-end");
        return window.value().close();
    });
    builder.on_window_event([&](const Window&, const WindowEvent& event) {
        sequence.push_back("event-" + std::to_string(event.index()));
    });
    ASSERT_TRUE(std::move(builder).run(test_config({{"/index.html", PAGE}})).ok());

    ASSERT_TRUE(saw_configure_during_setup);
    ASSERT_GE(sequence.size(), 4u);
    EXPECT_EQ(sequence[0], "setup-begin");
    EXPECT_EQ(sequence[1], "setup-end");
    // The configure event of the hook's time comes after it, then the close request, then the end.
    const auto resized = "event-" + std::to_string(WindowEvent(window_event::Resized{}).index());
    EXPECT_NE(std::find(sequence.begin() + 2, sequence.end(), resized), sequence.end());
    EXPECT_EQ(sequence[sequence.size() - 2], "event-0");  // CloseRequested
    EXPECT_EQ(sequence.back(), "event-1");                // Destroyed
}

struct SeenEvent {
    std::string label;
    std::string kind;
    bool alive_then;
};

std::string kind_of(const WindowEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, window_event::CloseRequested>) {
                return "close-requested";
            } else if constexpr (std::is_same_v<E, window_event::Destroyed>) {
                return "destroyed";
            } else if constexpr (std::is_same_v<E, window_event::Focused>) {
                return "focused";
            } else if constexpr (std::is_same_v<E, window_event::Resized>) {
                return "resized";
            } else if constexpr (std::is_same_v<E, window_event::PageLost>) {
                return "page-lost";
            } else {
                return "moved";
            }
        },
        event);
}

// The events of one window that matter for its end, in order.
std::vector<std::string> ending_events(const std::vector<SeenEvent>& seen, std::string_view label) {
    std::vector<std::string> kinds;
    for (const auto& event : seen) {
        if (event.label == label &&
            (event.kind == "close-requested" || event.kind == "destroyed")) {
            kinds.push_back(event.kind + (event.alive_then ? "" : "(gone)"));
        }
    }
    return kinds;
}

TEST(EventLoop, EndsWithTheLastWindowAndNotBefore) {
    std::mutex mutex;
    std::vector<SeenEvent> seen;
    auto builder = Builder::make_default();
    builder.manage<Counter>(7);
    builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        // The handler reaches the application through the window.
        EXPECT_EQ(window.app().state<Counter>().value, 7);
        const std::lock_guard lock(mutex);
        seen.push_back({window.label(), kind_of(event), window.is_alive()});
    });
    const auto open = [](App& app) -> os::Result<std::vector<Window>> {
        auto first = WindowBuilder(app, "first", AppPage{"index.html"}).build();
        auto second = WindowBuilder(app, "second", AppPage{"index.html"}).build();
        if (!first || !second) {
            return os::Failure{"windows could not be built"};
        }
        return std::vector<Window>{first.value(), second.value()};
    };
    const auto drive = [](const std::vector<Window>& windows) {
        const Window& first = windows[0];
        const Window& second = windows[1];
        // A close request, as a window manager sends it.
        ASSERT_TRUE(first.close().ok());
        ASSERT_TRUE(wait_until([&] { return !first.is_alive(); }));
        // The loop still runs for the other window.
        EXPECT_TRUE(second.is_alive());
        EXPECT_EQ(page_uri(second).rfind("corvessa://localhost/", 0), 0u);
        // Destroyed without a close request, as a window that is simply torn down.
        on_ui([&] { gtk_widget_destroy(GTK_WIDGET(native_window(second))); });
    };
    const auto result =
        run_in_windows(test_config({{"/index.html", PAGE}}), open, drive, std::move(builder));
    ASSERT_TRUE(result.ok()) << result.error().text;

    const std::lock_guard lock(mutex);
    EXPECT_EQ(ending_events(seen, "first"),
              (std::vector<std::string>{"close-requested", "destroyed(gone)"}));
    EXPECT_EQ(ending_events(seen, "second"), (std::vector<std::string>{"destroyed(gone)"}));
}

TEST(WindowEvents, GeometryAndFocusChangesReachTheHandlers) {
    std::mutex mutex;
    std::vector<WindowEvent> seen;
    const auto saw = [&](const WindowEvent& wanted) {
        const std::lock_guard lock(mutex);
        return std::find(seen.begin(), seen.end(), wanted) != seen.end();
    };
    auto builder = Builder::make_default();
    builder.on_window_event([&](const Window&, const WindowEvent& event) {
        const std::lock_guard lock(mutex);
        seen.push_back(event);
    });
    const auto open = [](App& app) {
        return WindowBuilder(app, "main", AppPage{"index.html"}).inner_size(400, 300).build();
    };
    const auto drive = [&](const Window& window) {
        // Xvfb has no window manager: what the window asks for, it gets.
        EXPECT_TRUE(wait_until([&] { return saw(window_event::Resized{400, 300}); }));
        on_ui([&] { gtk_window_resize(native_window(window), 500, 350); });
        EXPECT_TRUE(wait_until([&] { return saw(window_event::Resized{500, 350}); }));
        on_ui([&] { gtk_window_move(native_window(window), 40, 50); });
        EXPECT_TRUE(wait_until([&] { return saw(window_event::Moved{40, 50}); }));
        on_ui([&] { gtk_window_present(native_window(window)); });
        EXPECT_TRUE(wait_until([&] { return saw(window_event::Focused{true}); }));
    };
    ASSERT_TRUE(
        run_in_window(test_config({{"/index.html", PAGE}}), open, drive, std::move(builder)).ok());
    // A size is reported once per change, not once per configure event.
    const std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WindowEvent(window_event::Resized{500, 350})),
              1);
}

}  // namespace
}  // namespace webshell::testing
