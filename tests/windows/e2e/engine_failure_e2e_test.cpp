// The window never strands its user on Windows, end to end under Wine: a process of the stand-in
// runtime fails (its test hook `process-failed <kind>`) and the shell brings the window back as
// the core decides, with the records in the log file; after three failures within a minute it
// shows the start-failure notice instead. With the backend down, a page that cannot be loaded
// again still gets the notices written into it.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell_run.hpp"
#include "windows_test_support.hpp"

namespace windows_e2e {
namespace {

constexpr auto START_LIMIT = 60s;
// Five failed health checks, a relaunch, and room for a busy machine.
constexpr auto RESTART_LIMIT = 120s;
constexpr auto RECOVERY_LIMIT = 30s;
// The 30 s readiness limit, and room for a busy machine.
constexpr auto NEVER_READY_LIMIT = 90s;

const std::string BACKEND_ORIGIN = "http://127.0.0.1:8000";
const std::string BACKEND_PAGE = "http://127.0.0.1:8000/";
const std::string LOADING_PAGE = "https://corvessa.localhost/index.html";
const std::string START_FAILURE_SCRIPT =
    "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">"
    "Échec du démarrage du backend. Consultez les journaux et redémarrez l\\'application.</p>'";

const std::string RECONNECTING_SCRIPT =
    "document.body.innerHTML = '<p style=\"font-family:sans-serif;padding:2rem\">"
    "Le backend ne répond plus — reconnexion en cours...</p>'";

std::string window_record(const std::string& text) {
    return "webshell WARN window \"main\": " + text;
}
const std::string CRASH_RECORD =
    window_record("the web process of its page crashed; showing its page again");
const std::string GAVE_UP_RECORD =
    "app_lib ERROR the web engine of window \"main\" kept failing; showing the start-failure "
    "notice";

std::vector<std::string> events_from(const std::vector<std::string>& events, std::size_t first) {
    return {events.begin() + static_cast<std::ptrdiff_t>(std::min(first, events.size())),
            events.end()};
}

// Whether `wanted` are among `events` in this order, others between them allowed.
bool in_order(const std::vector<std::string>& events, const std::vector<std::string>& wanted) {
    auto at = events.begin();
    for (const auto& event : wanted) {
        at = std::find(at, events.end(), event);
        if (at == events.end()) {
            return false;
        }
        ++at;
    }
    return true;
}

std::string completed(const std::string& url) {
    return "navigation-completed " + url + " success=1";
}

// The events since `before` end with `last`; waits for it.
bool wait_for_event_since(const ShellRun& shell, std::size_t before, const std::string& last) {
    return wait_until(
        [&] {
            const auto events = events_from(shell.events(), before);
            return std::find(events.begin(), events.end(), last) != events.end();
        },
        RECOVERY_LIMIT);
}

void wait_for_backend_page(const ShellRun& shell) {
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(wait_until([&] { return shell.has_event(completed(BACKEND_PAGE)); }, START_LIMIT))
        << "the backend's page was never shown; stdout:\n"
        << shell.out();
}

// What each failure of the runtime's processes leads to, from the backend's page: the page is
// requested again, reloaded, shown again in a new environment and webview, or left alone.
// Three failures that lose the page fit within a minute before the shell gives up.
TEST(EngineFailureEndToEnd, EachProcessFailureGetsItsAnswer) {
    ShellRun shell;
    wait_for_backend_page(shell);
    const auto backends = shell.running_backends();
    ASSERT_EQ(backends.size(), 1u);
    const std::string environment = shell.events().front();
    ASSERT_EQ(environment.rfind("environment ", 0), 0u) << environment;

    struct Case {
        std::string kind;
        std::vector<std::string> events;  // from the hook's line on, in order
        bool exact;                       // nothing else happens meanwhile
        std::string record;
    };
    const std::vector<Case> cases = {
        {"render-process-exited",
         {"process-failed render-process-exited", "navigate " + BACKEND_ORIGIN,
          "navigation-starting " + BACKEND_PAGE + " user=0 redirect=0", completed(BACKEND_PAGE)},
         true,
         CRASH_RECORD},
        {"render-process-unresponsive",
         {"process-failed render-process-unresponsive", "reload",
          "navigation-starting " + BACKEND_PAGE + " user=0 redirect=0", completed(BACKEND_PAGE)},
         true,
         window_record("the web process of its page is not responding; reloading its page")},
        // A new environment in the same user data folder and a new webview in the same window,
        // set up as at start, then the page.
        {"browser-process-exited",
         {"process-failed browser-process-exited", environment, "controller",
          "setting AreDevToolsEnabled 0", "resource-filter https://corvessa.localhost/*",
          "navigate " + BACKEND_ORIGIN,
          "navigation-starting " + BACKEND_PAGE + " user=0 redirect=0", completed(BACKEND_PAGE)},
         false,
         window_record("the browser process of its webview ended; showing its page again")},
        {"frame-render-process-exited",
         {"process-failed frame-render-process-exited"},
         true,
         window_record("a web process of its sub-frames crashed; the page keeps showing")},
    };
    std::vector<std::string> records;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::size_t before = shell.events().size();
        ASSERT_TRUE(shell.page("process-failed " + c.kind));
        records.push_back(c.record);
        ASSERT_TRUE(wait_for_event_since(shell, before, c.events.back()))
            << testing::PrintToString(events_from(shell.events(), before));
        ASSERT_TRUE(wait_until([&] { return records_in(shell.log()).size() == records.size(); },
                               RECOVERY_LIMIT))
            << shell.log();
        const auto events = events_from(shell.events(), before);
        if (c.exact) {
            EXPECT_EQ(events, c.events);
        } else {
            EXPECT_TRUE(in_order(events, c.events)) << testing::PrintToString(events);
        }
        // The old webview is neither closed nor called: its browser process is gone.
        EXPECT_EQ(std::count(events.begin(), events.end(), "controller-closed"), 0);
        EXPECT_EQ(records_in(shell.log()), records);
    }
    EXPECT_EQ(records_in(shell.out()), records);

    // The new webview is the one in the window, and the page in it acts as before.
    const std::size_t before = shell.events().size();
    ASSERT_TRUE(shell.page("link https://example.com/"));
    EXPECT_EQ(
        events_from(shell.events(), before),
        (std::vector<std::string>{"navigation-starting https://example.com/ user=1 redirect=0",
                                  "navigation-cancelled https://example.com/",
                                  "navigation-completed https://example.com/ success=0"}));

    // The backend was left alone.
    const auto after = shell.running_backends();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].pid, backends[0].pid);
    EXPECT_EQ(shell.err(), "");
}

// A webview made again while the window is minimised is hidden at once, with the runtime asked to
// keep little memory, as the one before it was; restored, it is shown at the normal level.
TEST(EngineFailureEndToEnd, AWebviewMadeAgainWhileMinimisedStaysHidden) {
    ShellRun shell;
    wait_for_backend_page(shell);
    const HWND main = shell.main_window();
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(wait_until([&] { return shell.has_event("memory-usage-target-level low"); }, 10s));

    std::size_t before = shell.events().size();
    ASSERT_TRUE(shell.page("process-failed browser-process-exited"));
    ASSERT_TRUE(wait_for_event_since(shell, before, completed(BACKEND_PAGE)))
        << testing::PrintToString(events_from(shell.events(), before));
    const auto events = events_from(shell.events(), before);
    EXPECT_TRUE(in_order(events, {"controller", "visible 0", "memory-usage-target-level low",
                                  "navigate " + BACKEND_ORIGIN}))
        << testing::PrintToString(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "visible 1"), 0);

    before = shell.events().size();
    ShowWindow(main, SW_RESTORE);
    ASSERT_TRUE(wait_for_event_since(shell, before, "visible 1"));
    EXPECT_TRUE(in_order(events_from(shell.events(), before),
                         {"memory-usage-target-level normal", "visible 1"}));
    EXPECT_EQ(shell.err(), "");
}

// The window shows the start-failure notice on the loading page: a lost page is the loading page
// again, with the notice written into it again.
TEST(EngineFailureEndToEnd, TheNoticeOnTheLoadingPageIsWrittenAgain) {
    const windows_test::ScopedEnv never_healthy("CORVESSA_DEMO_NEVER_HEALTHY", "1");
    ShellRun shell;
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(
        wait_until([&] { return shell.has_event("execute-script " + START_FAILURE_SCRIPT); },
                   NEVER_READY_LIMIT))
        << testing::PrintToString(shell.events());

    const std::size_t before = shell.events().size();
    ASSERT_TRUE(shell.page("process-failed render-process-exited"));
    ASSERT_TRUE(wait_for_event_since(shell, before, "execute-script " + START_FAILURE_SCRIPT))
        << testing::PrintToString(events_from(shell.events(), before));
    const auto events = events_from(shell.events(), before);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], "process-failed render-process-exited");
    EXPECT_EQ(events[1], "navigate " + LOADING_PAGE);
    EXPECT_EQ(events[2], "navigation-starting " + LOADING_PAGE + " user=0 redirect=0");
    EXPECT_TRUE(
        in_order(events, {completed(LOADING_PAGE), "execute-script " + START_FAILURE_SCRIPT}))
        << testing::PrintToString(events);
    EXPECT_EQ(events.back(), "execute-script " + START_FAILURE_SCRIPT);
    EXPECT_EQ(std::count(events.begin(), events.end(), "navigate " + BACKEND_ORIGIN), 0);

    ASSERT_TRUE(wait_until([&] { return records_in(shell.log()).size() == 2; }, RECOVERY_LIMIT));
    EXPECT_EQ(records_in(shell.log()),
              (std::vector<std::string>{"app_lib ERROR backend did not become ready within 30s",
                                        CRASH_RECORD}));
}

// The backend is down (a relaunch waits before it listens) when the page's process exits: the page
// cannot be loaded again and the runtime's error page takes its place. That counts as the page
// loaded, so the reconnecting notice is written into it again; once the relaunched backend is
// ready, its page is shown.
TEST(EngineFailureEndToEnd, TheReconnectingNoticeIsShownAfterAFailedRecovery) {
    const windows_test::ScopedEnv loopback("CORVESSA_FAKE_WEBVIEW2_LOOPBACK", "1");
    const windows_test::ScopedEnv delay("CORVESSA_DEMO_START_DELAY_MS", "15000");
    ShellRun shell;
    wait_for_backend_page(shell);
    const auto first = shell.running_backends();
    ASSERT_EQ(first.size(), 1u);

    ASSERT_EQ(post_to_backend("/api/hang"), 202);
    ASSERT_TRUE(wait_until([&] { return shell.has_event("execute-script " + RECONNECTING_SCRIPT); },
                           RESTART_LIMIT))
        << shell.log();
    // The hung backend is ended before the relaunched one listens: nothing takes connections.
    ASSERT_EQ(WaitForSingleObject(first[0].handle->get(), 10000), WAIT_OBJECT_0);

    const std::size_t before = shell.events().size();
    ASSERT_TRUE(shell.page("process-failed render-process-exited"));
    ASSERT_TRUE(wait_for_event_since(shell, before, "execute-script " + RECONNECTING_SCRIPT))
        << testing::PrintToString(events_from(shell.events(), before));
    const std::vector<std::string> recovery = {
        "process-failed render-process-exited",
        "navigate " + BACKEND_ORIGIN,
        "navigation-starting " + BACKEND_PAGE + " user=0 redirect=0",
        "navigation-completed " + BACKEND_PAGE + " success=0",
        "execute-script " + RECONNECTING_SCRIPT,
    };
    auto events = events_from(shell.events(), before);
    ASSERT_GE(events.size(), recovery.size()) << testing::PrintToString(events);
    EXPECT_EQ(std::vector<std::string>(
                  events.begin(), events.begin() + static_cast<std::ptrdiff_t>(recovery.size())),
              recovery);

    // The supervisor goes on as if nothing had happened: the relaunched backend's page is shown.
    ASSERT_TRUE(wait_until(
        [&] { return shell.log().find("backend restarted successfully") != std::string::npos; },
        RESTART_LIMIT))
        << shell.log();
    ASSERT_TRUE(wait_for_event_since(shell, before, completed(BACKEND_PAGE)))
        << testing::PrintToString(events_from(shell.events(), before));
    const auto records = records_in(shell.log());
    EXPECT_EQ(std::count(records.begin(), records.end(), CRASH_RECORD), 1) << shell.log();
    const auto after = shell.running_backends();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].pid, first[0].pid);
}

TEST(EngineFailureEndToEnd, FourFailuresWithinAMinuteEndOnTheStartFailureNotice) {
    ShellRun shell;
    wait_for_backend_page(shell);
    const auto backends = shell.running_backends();
    ASSERT_EQ(backends.size(), 1u);

    std::vector<std::string> records;
    for (int failure = 1; failure <= 3; ++failure) {
        SCOPED_TRACE(failure);
        const std::size_t before = shell.events().size();
        ASSERT_TRUE(shell.page("process-failed render-process-exited"));
        ASSERT_TRUE(wait_for_event_since(shell, before, completed(BACKEND_PAGE)));
        records.push_back(CRASH_RECORD);
    }

    const std::size_t before = shell.events().size();
    ASSERT_TRUE(shell.page("process-failed render-process-exited"));
    ASSERT_TRUE(wait_for_event_since(shell, before, "execute-script " + START_FAILURE_SCRIPT))
        << testing::PrintToString(events_from(shell.events(), before));
    const auto events = events_from(shell.events(), before);
    EXPECT_TRUE(
        in_order(events, {"process-failed render-process-exited", "navigate " + LOADING_PAGE,
                          completed(LOADING_PAGE), "execute-script " + START_FAILURE_SCRIPT}))
        << testing::PrintToString(events);
    EXPECT_EQ(events.back(), "execute-script " + START_FAILURE_SCRIPT);

    records.push_back(window_record(
        "the web process of its page crashed; after 3 failures within 60s its page is no longer "
        "brought back"));
    records.push_back(GAVE_UP_RECORD);
    ASSERT_TRUE(wait_until([&] { return records_in(shell.log()).size() == records.size(); },
                           RECOVERY_LIMIT))
        << shell.log();
    EXPECT_EQ(records_in(shell.log()), records);

    // Given up: a further failure is recorded and the window stays on the notice.
    const std::size_t after_notice = shell.events().size();
    ASSERT_TRUE(shell.page("process-failed render-process-exited"));
    records.push_back(
        window_record("the web process of its page crashed; its page is no longer brought back"));
    ASSERT_TRUE(wait_until([&] { return records_in(shell.log()).size() == records.size(); },
                           RECOVERY_LIMIT));
    EXPECT_EQ(records_in(shell.log()), records);
    EXPECT_EQ(events_from(shell.events(), after_notice),
              (std::vector<std::string>{"process-failed render-process-exited"}));

    // The backend was left alone.
    const auto after = shell.running_backends();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].pid, backends[0].pid);
}

}  // namespace
}  // namespace windows_e2e
