// Requests on a window from other threads: carried out on the UI thread while the window lives,
// refused cleanly once it is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell_harness.hpp"
#include "webshell/app.hpp"

namespace webshell::testing {
namespace {

// The titles differ so that a driver can tell from the title alone which page has loaded.
constexpr std::string_view INDEX = "<!doctype html><title>index</title><p>index</p>";
constexpr std::string_view OTHER = "<!doctype html><title>other</title><p>other</p>";

TEST(UiDispatch, RunsTasksOnTheUiThreadInOrder) {
    // run_in_window runs the loop on the calling thread, so this is the id of the UI thread.
    const auto ui_thread = std::this_thread::get_id();
    std::vector<int> order;  // UI thread only
    const auto drive = [&](const Window&) {
        for (int i = 0; i < 50; ++i) {
            gtk::post_to_ui([&order, i] { order.push_back(i); });
        }
        // This task is posted after the fifty others. With tasks run in order, its return means
        // that they have run too, before the driver closes the window.
        EXPECT_EQ(on_ui([] { return std::this_thread::get_id(); }), ui_thread);
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX}}), open_main_window, drive).ok());
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    // Read without a lock: the loop has ended and the driver has been joined by now.
    EXPECT_EQ(order, expected);
}

// The navigation handler serves as the witness: it notes each URL it is asked about and whether it
// was called on the UI thread. The requests themselves come from the driver thread.
TEST(WindowRequests, EvalAndNavigateFromAnotherThreadAreCarriedOutOnTheUiThread) {
    const auto ui_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> filtered;  // URL, on the UI thread
    const auto open = [&](App& app) {
        return WindowBuilder(app, "main", AppPage{"index.html"})
            .on_navigation([&](const Url& url) {
                const std::lock_guard lock(mutex);
                filtered.emplace_back(url.text, std::this_thread::get_id() == ui_thread);
                return true;
            })
            .build();
    };
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        // The title shows a computed 42, so it can only come from the script having been evaluated
        // in the page.
        EXPECT_TRUE(eval_and_wait_for_title(window, "document.title = 'evaluated ' + (6 * 7)",
                                            "evaluated 42"));
        ASSERT_TRUE(window.navigate("corvessa://localhost/other.html").ok());
        EXPECT_TRUE(wait_for_title(window, "other"));
        EXPECT_EQ(page_uri(window), "corvessa://localhost/other.html");
    };
    ASSERT_TRUE(
        run_in_window(test_config({{"/index.html", INDEX}, {"/other.html", OTHER}}), open, drive)
            .ok());

    const std::lock_guard lock(mutex);
    // One entry for the first load and one for navigate; the eval in between must add none.
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[0], std::pair(std::string("corvessa://localhost/index.html"), true));
    EXPECT_EQ(filtered[1], std::pair(std::string("corvessa://localhost/other.html"), true));
}

// A refusal must be an error with code 0 whose text names the window by its label. The first check
// ends the function before error() is read from a successful result.
void expect_gone(const os::Result<void>& result, const char* what) {
    ASSERT_FALSE(result.ok()) << what;
    EXPECT_EQ(result.error().code, 0) << what;
    EXPECT_NE(result.error().text.find("\"main\" is gone"), std::string::npos)
        << what << ": " << result.error().text;
}

TEST(WindowRequests, FailCleanlyOnceTheWindowIsGone) {
    constexpr int REQUESTS_PER_THREAD = 2000;
    // A handle that outlives the run, for the requests made after the loop has ended.
    std::optional<Window> kept;
    std::atomic<int> accepted_after_close{0};
    // Declared outside the driver's lambda because the threads go on past its end and are joined
    // after the run.
    std::vector<std::thread> hammers;
    std::atomic<bool> hammering{true};
    const auto open = [&](App& app) {
        auto window = open_main_window(app);
        if (window) {
            kept = window.value();
        }
        return window;
    };
    std::atomic<int> sent{0};
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        // Threads keep asking while the window goes away under them. The close is asked for
        // half-way through, behind a bounded number of requests: a flood without end would only
        // measure how fast the UI thread drains its queue (slowly under a sanitizer).
        for (int i = 0; i < 3; ++i) {
            // Each thread holds its own copy of the window, so its handle stays usable while the
            // window closes. Thread 0 evaluates scripts and the other two navigate, changing the
            // fragment with each request.
            hammers.emplace_back([&hammering, &sent, window, i] {
                for (int n = 0; n < REQUESTS_PER_THREAD && hammering; ++n) {
                    if (i == 0) {
                        (void)window.eval("document.title = 'x'");
                    } else {
                        (void)window.navigate("corvessa://localhost/index.html#" +
                                              std::to_string(n));
                    }
                    // Counts requests made, whether accepted or refused, so the total still
                    // advances after the window has gone.
                    ++sent;
                    std::this_thread::yield();
                }
            });
        }
        // Half of the 3 * 2000 requests, that is 3000, come before the close, which leaves the
        // rest to meet a closing or closed window.
        ASSERT_TRUE(wait_until([&] { return sent >= 3 * REQUESTS_PER_THREAD / 2; }));
        ASSERT_TRUE(window.close().ok());
        // An accepted close is not yet a finished one, so the refusals are checked only after the
        // window reports itself gone.
        ASSERT_TRUE(wait_until([&] { return !window.is_alive(); }));
        expect_gone(window.eval("1"), "eval");
        expect_gone(window.navigate("corvessa://localhost/index.html"), "navigate");
        expect_gone(window.close(), "close");
    };
    const auto result = run_in_window(test_config({{"/index.html", INDEX}}), open, drive);
    // Stops the threads early if requests remain. They must be joined before the assertions below,
    // which may return from the test: destroying a joinable std::thread terminates the program,
    // and the threads use this function's atomics by reference.
    hammering = false;
    for (auto& hammer : hammers) {
        hammer.join();
    }
    ASSERT_TRUE(result.ok()) << result.error().text;
    ASSERT_TRUE(kept.has_value());
    // After the loop has ended, too.
    expect_gone(kept->eval("1"), "eval after the loop");
    expect_gone(kept->navigate("corvessa://localhost/index.html"), "navigate after the loop");
    // The label can still be read from the handle after the window and the loop are gone.
    EXPECT_EQ(kept->label(), "main");
}

}  // namespace
}  // namespace webshell::testing
