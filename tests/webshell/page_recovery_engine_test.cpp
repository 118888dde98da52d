// The core's answer to an engine that reports its processes' failures, its page's loads and
// commits, carried out on the window, and the rule of the navigation judgement on the shell's own
// pages, on an engine without a display.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fake_engine.hpp"
#include "support/webshell_test_config.hpp"
#include "webshell/app.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"
#include "webshell/platform_log_hook.hpp"

namespace webshell::testing {
namespace {

// Runs small applications on a fake engine that records what is asked of its windows. The setup
// handler builds a window and posts tasks; these report process failures and page loads as an
// engine would, and the requests and log records are compared after the run has returned. The
// order of posting matters: the core posts its answer to a failure as a task, so a task posted
// after the report finds the answer carried out. The history cases at the end need no posted task
// and ask for the navigation judgement straight from setup.
constexpr char START[] = "corvessa://localhost/index.html";
constexpr char BACKEND[] = "http://127.0.0.1:8000/";

// The records written through the platform log hook while it lives.
class RecordedLog {
  public:
    RecordedLog() {
        store_platform_log_hook([this](const PlatformLogRecord& record) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(
                std::string(record.level == PlatformLogLevel::warn ? "warn " : "other ") +
                std::string(record.source) + " " + std::string(record.message));
        });
    }
    ~RecordedLog() { store_platform_log_hook({}); }
    RecordedLog(const RecordedLog&) = delete;
    RecordedLog& operator=(const RecordedLog&) = delete;

    // Hands out a copy made under the lock, so the caller can compare it without holding the
    // mutex.
    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Leaves out which window a request was for, so it suits the tests with one window; the test with
// two filters by window itself.
std::vector<std::string> requests_of(const FakeEngine& engine) {
    std::vector<std::string> requests;
    for (const auto& request : engine.requests()) {
        requests.push_back(request.request);
    }
    return requests;
}

// Crashes the page's process `times` times, each once the core has carried out its answer to the
// one before, then runs `then`. UI thread.
void crash_page(const Window& window, int times, std::function<void()> then) {
    if (times == 0) {
        then();
        return;
    }
    // The failure that makes the core give up is answered with show_again as well, because the
    // start page has to be shown then. So the same expectation holds for four crashes in a row.
    ASSERT_EQ(engine::page_process_failed(*window.state(),
                                          {EngineProcess::page, ProcessFailureReason::crashed}),
              Recovery::show_again);
    // Runs after the task that carries out the answer.
    window.state()->app->engine->post([window, times, then = std::move(then)]() mutable {
        // The count falls by one per round: with 4, four failures are reported, and the round with
        // 0 runs `then`. The closure is mutable so that `then` can be moved on instead of copied.
        crash_page(window, times - 1, std::move(then));
    });
}

TEST(PageRecoveryOnAnEngine, ACrashedPageIsLoadedAgainWithTheScriptsEvaluatedIntoIt) {
    const RecordedLog log;
    auto engine = std::make_shared<FakeEngine>();
    Builder builder = engine::builder_on(engine);
    builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        const Window main = window.value();
        // The expected requests begin with this navigation; showing the start page while the
        // window is built leaves no request of its own in the list.
        EXPECT_TRUE(main.navigate(BACKEND).ok());
        // Reaches the engine at once although no load was reported: the wait for the start page
        // ended with the navigation above.
        EXPECT_TRUE(main.eval("notice()").ok());
        // Posted, so that the failure is reported from a task of the engine's loop, as a real
        // engine's event would be, and not from inside setup.
        app.handle().internal()->engine->post([main] {
            crash_page(main, 1, [main] {
                // Until the page has loaded, what is evaluated waits.
                EXPECT_TRUE(main.eval("later()").ok());
                main.state()->app->engine->post([main] {
                    // This load ends the recovery: the kept notice() and the waiting later() are
                    // evaluated now, in that order.
                    engine::page_loaded(*main.state());
                    // A second load, such as the page causes itself, must not evaluate them again;
                    // the expected list has them once after the second navigation.
                    engine::page_loaded(*main.state());
                    EXPECT_TRUE(main.close().ok());
                });
            });
        });
        return {};
    });
    ASSERT_TRUE(std::move(builder).run(test_config()).ok());
    // The first two requests come from setup. The crash adds the second navigation, the load after
    // it adds both scripts, and the close ends the list.
    EXPECT_EQ(requests_of(*engine),
              (std::vector<std::string>{"navigate " + std::string(BACKEND), "eval notice()",
                                        "navigate " + std::string(BACKEND), "eval notice()",
                                        "eval later()", "close"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warn webshell window \"main\": the web process of its page "
                               "crashed; showing its page again"}));
}

TEST(PageRecoveryOnAnEngine, GivingUpShowsTheStartPageAndTellsTheHandlers) {
    const RecordedLog log;
    auto engine = std::make_shared<FakeEngine>();
    Builder builder = engine::builder_on(engine);
    std::vector<std::string> events;
    builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        // The handler runs while the start page is being brought in, so its script has to wait. In
        // the expected requests it comes after the navigation to the start page, not before it.
        if (std::holds_alternative<window_event::PageLost>(event)) {
            events.push_back("page-lost");
            // As the application answers it: a notice, shown once the start page has loaded.
            EXPECT_TRUE(window.eval("start_failure()").ok());
        }
    });
    builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        const Window main = window.value();
        EXPECT_TRUE(main.navigate(BACKEND).ok());
        app.handle().internal()->engine->post([main] {
            // The reports follow one another directly, far inside the 60s span. The first three
            // bring the backend's page back and the fourth gives up.
            crash_page(main, 4, [main] {
                main.state()->app->engine->post([main] {
                    engine::page_loaded(*main.state());
                    EXPECT_TRUE(main.close().ok());
                });
            });
        });
        return {};
    });
    ASSERT_TRUE(std::move(builder).run(test_config()).ok());
    const std::string backend = "navigate " + std::string(BACKEND);
    // Four navigations to the backend are one from setup and three answers. The fourth failure
    // leads to the start page instead, and of the scripts just the handler's is evaluated there.
    EXPECT_EQ(requests_of(*engine), (std::vector<std::string>{backend, backend, backend, backend,
                                                              "navigate " + std::string(START),
                                                              "eval start_failure()", "close"}));
    // The handlers hear of the lost page once, when the core gives up; the three failures before
    // that raise no such event.
    EXPECT_EQ(events, (std::vector<std::string>{"page-lost"}));
    // One record for each of the four failures. An assertion, because back() below needs a line to
    // read.
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines().back(),
              "warn webshell window \"main\": the web process of its page crashed; after 3 "
              "failures within 60s its page is no longer brought back");
}

// One failure reported from the backend's page, with a notice evaluated into it: what the core
// asks of the window, once the page has loaded after it.
struct AnswerCase {
    // Serves as the suffix of the test's name, so it keeps to letters, digits and underscores,
    // which GoogleTest requires there.
    const char* name;
    ProcessFailure failure;
    bool renew_fails = false;           // the new webview cannot be made
    std::vector<std::string> requests;  // after "navigate <backend>", "eval notice()"
    // Whole lines as RecordedLog writes them, with level and domain in front.
    std::vector<std::string> records;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the type's own
// namespace. Without it a failing case would be printed as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class PageRecoveryAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PageRecoveryAnswer, IsCarriedOutOnTheWindowAfterTheEnginesEvent) {
    const AnswerCase& c = GetParam();
    const RecordedLog log;
    auto engine = std::make_shared<FakeEngine>();
    if (c.renew_fails) {
        // Makes the engine's attempt at a new webview fail. The attempt is still recorded as a
        // request, and the error's text ends up in the second log record.
        engine->renew_failure = os::Error{os::Failure{"no runtime"}};
    }
    Builder builder = engine::builder_on(engine);
    builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        if (!window) {
            return window.error();
        }
        const Window main = window.value();
        EXPECT_TRUE(main.navigate(BACKEND).ok());
        EXPECT_TRUE(main.eval("notice()").ok());
        // Capturing the case and the engine by reference works because the tasks run inside run(),
        // while this test's locals are still alive.
        app.handle().internal()->engine->post([main, &c, &engine] {
            const std::size_t before = engine->requests().size();
            engine::page_process_failed(*main.state(), c.failure);
            // Nothing is asked of the window inside the engine's event.
            EXPECT_EQ(engine->requests().size(), before);
            // Posted after the failure was reported, so it runs behind the core's own task and
            // finds the answer carried out.
            main.state()->app->engine->post([main] {
                // Reported in all the cases, even where nothing was loaded again. After a frame
                // failure or a failed renewal it must not lead to a script being evaluated, and
                // their expected requests show none.
                engine::page_loaded(*main.state());
                EXPECT_TRUE(main.close().ok());
            });
        });
        return {};
    });
    ASSERT_TRUE(std::move(builder).run(test_config()).ok());
    // What setup asked for comes first, then the case's own requests, then the close. A frame
    // failure adds nothing between them.
    std::vector<std::string> expected = {"navigate " + std::string(BACKEND), "eval notice()"};
    expected.insert(expected.end(), c.requests.begin(), c.requests.end());
    expected.emplace_back("close");
    EXPECT_EQ(requests_of(*engine), expected);
    EXPECT_EQ(log.lines(), c.records);
}

std::string warning(const std::string& text) {
    return "warn webshell window \"main\": " + text;
}

// Appears twice in the expected list when a page is shown again: once from setup and once as the
// answer.
const std::string BACK = "navigate " + std::string(BACKEND);

// The cases differ in how much has to be made anew. A crashed page is navigated to again, an
// unresponsive one is reloaded where it is, and after a browser process has ended a new webview
// comes before the navigation. If that webview cannot be made, neither the navigation nor the
// script follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageRecoveryAnswer,
    ::testing::Values(
        AnswerCase{"page_crashed",
                   {EngineProcess::page, ProcessFailureReason::crashed},
                   false,
                   {BACK, "eval notice()"},
                   {warning("the web process of its page crashed; showing its page again")}},
        AnswerCase{"page_unresponsive",
                   {EngineProcess::page, ProcessFailureReason::unresponsive},
                   false,
                   {"reload", "eval notice()"},
                   {warning("the web process of its page is not responding; reloading its page")}},
        AnswerCase{"browser_ended",
                   {EngineProcess::browser, ProcessFailureReason::ended},
                   false,
                   {"renew webview", BACK, "eval notice()"},
                   {warning("the browser process of its webview ended; showing its page again")}},
        AnswerCase{"browser_ended_and_no_new_webview",
                   {EngineProcess::browser, ProcessFailureReason::ended},
                   true,
                   {"renew webview"},
                   {warning("the browser process of its webview ended; showing its page again"),
                    "other webshell window \"main\": the webview cannot be created again: no "
                    "runtime"}},
        AnswerCase{"frame_crashed",
                   {EngineProcess::frame, ProcessFailureReason::crashed},
                   false,
                   {},
                   {warning("a web process of its sub-frames crashed; the page keeps showing")}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PageRecoveryOnAnEngine, AWindowGoneBeforeTheAnswerIsLeftAlone) {
    const RecordedLog log;
    auto engine = std::make_shared<FakeEngine>();
    Builder builder = engine::builder_on(engine);
    builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"}).build();
        auto other = WindowBuilder(app, "other", AppPage{"index.html"}).build();
        if (!window || !other) {
            return os::Failure{"no window"};
        }
        const Window main = window.value();
        // The second window stays open after the first is gone, so the loop still runs the task
        // with the pending answer.
        const Window keeps_the_loop = other.value();
        EXPECT_TRUE(main.navigate(BACKEND).ok());
        app.handle().internal()->engine->post([main, keeps_the_loop] {
            engine::page_process_failed(*main.state(),
                                        {EngineProcess::page, ProcessFailureReason::crashed});
            // Gone at once, as when the engine destroys it.
            main.state()->native->destroy();
            // Runs after the task that would carry out the answer.
            keeps_the_loop.state()->app->engine->post(
                [keeps_the_loop] { EXPECT_TRUE(keeps_the_loop.close().ok()); });
        });
        return {};
    });
    ASSERT_TRUE(std::move(builder).run(test_config()).ok());
    std::vector<std::string> of_main;
    for (const auto& request : engine->requests()) {
        // The second window's requests, such as its close, are left out here.
        if (request.window == "main") {
            of_main.push_back(request.request);
        }
    }
    EXPECT_EQ(of_main, (std::vector<std::string>{"navigate " + std::string(BACKEND), "destroy"}));
    // The queue is empty, so the answer's absence is not just a task that has yet to run.
    EXPECT_EQ(engine->tasks_left(), 0u);
    // The record is written when the failure is reported, so it says the page is shown again even
    // though the window is gone before that happens.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warn webshell window \"main\": the web process of its page "
                               "crashed; showing its page again"}));
}

// A navigation of a kind to an address, from the page committed then, with a filter that allows
// everything; `shell_asks`: the shell navigated the window there itself.
struct ShellPageCase {
    const char* name;
    const char* url;
    engine::NavigationKind kind;
    const char* from;
    bool shell_asks;
    // The judgement expected, not an input.
    bool allowed;
};

void PrintTo(const ShellPageCase& c, std::ostream* out) {
    *out << c.name;
}

class ShellPageRule : public ::testing::TestWithParam<ShellPageCase> {};

// Builds the main window on the start page, with a filter that allows everything, and runs
// `setup` in the setup hook, then `then` on the UI thread once the window's requests are carried
// out; the window is closed after it.
void on_allowing_window(const std::function<void(const Window&)>& setup,
                        const std::function<void(const Window&)>& then) {
    auto engine = std::make_shared<FakeEngine>();
    Builder builder = engine::builder_on(engine);
    builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"})
                          .on_navigation([](const Url&) { return true; })
                          .build();
        if (!window) {
            return window.error();
        }
        const Window main = window.value();
        setup(main);
        app.handle().internal()->engine->post([&, main] {
            then(main);
            EXPECT_TRUE(main.close().ok());
        });
        return {};
    });
    ASSERT_TRUE(std::move(builder).run(test_config()).ok());
}

TEST_P(ShellPageRule, OnlyTheShellAndItsOwnPagesReachItsPages) {
    const ShellPageCase& c = GetParam();
    std::optional<bool> allowed;
    on_allowing_window(
        [&](const Window& main) {
            // The start page was the shell's last navigation; now it is this one.
            EXPECT_TRUE(
                main.navigate(c.shell_asks ? c.url : "http://127.0.0.1:8000/elsewhere").ok());
        },
        [&](const Window& main) {
            allowed = engine::navigation_allowed(*main.state(), c.url, c.kind, c.from);
        });
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ(*allowed, c.allowed);
}

using engine::NavigationKind;
constexpr char OTHER_APP_PAGE[] = "corvessa://localhost/other.html";
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellPageRule,
    ::testing::Values(
        ShellPageCase{"back_to_loading_page", START, NavigationKind::back_forward, BACKEND, false,
                      false},
        ShellPageCase{"back_between_app_pages", OTHER_APP_PAGE, NavigationKind::back_forward, START,
                      false, false},
        ShellPageCase{"back_to_backend", BACKEND, NavigationKind::back_forward,
                      "http://127.0.0.1:8000/next", false, true},
        ShellPageCase{"backend_page_to_loading_page", START, NavigationKind::other, BACKEND, false,
                      false},
        ShellPageCase{"backend_page_to_app_scheme_elsewhere", "corvessa://elsewhere/index.html",
                      NavigationKind::other, BACKEND, false, false},
        ShellPageCase{"backend_page_to_asset", "asset://localhost/picture.png",
                      NavigationKind::other, BACKEND, false, false},
        ShellPageCase{"redirect_to_loading_page", START, NavigationKind::redirect, START, false,
                      false},
        ShellPageCase{"before_any_page", START, NavigationKind::other, "", false, false},
        ShellPageCase{"loading_page_to_app_page", OTHER_APP_PAGE, NavigationKind::other, START,
                      false, true},
        ShellPageCase{"shell_to_loading_page", START, NavigationKind::other, BACKEND, true, true},
        ShellPageCase{"shell_to_app_page_before_any_page", OTHER_APP_PAGE, NavigationKind::other,
                      "", true, true},
        ShellPageCase{"backend_page_to_backend", BACKEND, NavigationKind::other,
                      "http://127.0.0.1:8000/next", false, true},
        ShellPageCase{"redirect_to_backend", BACKEND, NavigationKind::redirect, START, false, true},
        ShellPageCase{"back_to_unparsable", "not a url", NavigationKind::back_forward, BACKEND,
                      false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The shell's navigation is the shell's once: the same address asked for again by the page it
// left is the page's.
TEST(ShellPageRule, TheShellsNavigationCountsOnce) {
    std::vector<bool> allowed;
    on_allowing_window([](const Window&) {},
                       [&](const Window& main) {
                           for (int i = 0; i < 2; ++i) {
                               allowed.push_back(engine::navigation_allowed(
                                   *main.state(), START, NavigationKind::other, BACKEND));
                           }
                       });
    EXPECT_EQ(allowed, (std::vector<bool>{true, false}));
}

// Commits an address the window refuses `times` times, each once the core has carried out its
// answer to the one before, then runs `then`. UI thread.
void commit_refused(const Window& window, int times, std::function<void()> then) {
    if (times == 0) {
        then();
        return;
    }
    engine::refused_page_committed(*window.state(), "about:srcdoc");
    // Runs after the task that carries out the answer.
    window.state()->app->engine->post([window, times, then = std::move(then)]() mutable {
        commit_refused(window, times - 1, std::move(then));
    });
}

// A page the window does not show, committed before anything could stop it, is replaced by the
// window's page; the fourth within a minute gives up as after the engine's failures.
TEST(PageRecoveryOnAnEngine, ARefusedCommitShowsThePageAgainUntilTheWindowGivesUp) {
    const RecordedLog log;
    auto engine = std::make_shared<FakeEngine>();
    Builder builder = engine::builder_on(engine);
    std::vector<std::string> events;
    builder.on_window_event([&](const Window&, const WindowEvent& event) {
        if (std::holds_alternative<window_event::PageLost>(event)) {
            events.push_back("page-lost");
        }
    });
    builder.setup([&](App& app) -> os::Result<void> {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"})
                          .on_navigation([](const Url& url) { return url.scheme != "about"; })
                          .build();
        if (!window) {
            return window.error();
        }
        const Window main = window.value();
        EXPECT_TRUE(main.navigate(BACKEND).ok());
        app.handle().internal()->engine->post(
            [main] { commit_refused(main, 4, [main] { EXPECT_TRUE(main.close().ok()); }); });
        return {};
    });
    ASSERT_TRUE(std::move(builder).run(test_config()).ok());
    // Each answer is carried out after the engine's event; the give-up's last.
    const std::string backend = "navigate " + std::string(BACKEND);
    EXPECT_EQ(requests_of(*engine),
              (std::vector<std::string>{backend, backend, backend, backend,
                                        "navigate " + std::string(START), "close"}));
    EXPECT_EQ(events, (std::vector<std::string>{"page-lost"}));
    const std::string replaced =
        "warn webshell window \"main\": its page was replaced by \"about:srcdoc\", an address "
        "the window does not show; ";
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  replaced + "showing its page again", replaced + "showing its page again",
                  replaced + "showing its page again",
                  replaced + "after 3 such replacements within 60s its page is no "
                             "longer brought back"}));
}

}  // namespace
}  // namespace webshell::testing
