// The window never stays frozen when its web engine's page process dies (killed as a crash or the
// kernel's memory killer would): what it showed comes back, from the backend or with the notice
// written into it, and a web engine that keeps failing ends on the start-failure notice. The
// supervisor and the backend know nothing of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "page_looks.hpp"
#include "shell_output.hpp"

namespace corvessa::e2e {
namespace {

constexpr auto RECOVERY_TIMEOUT = std::chrono::milliseconds(60s);
// A start that never succeeds is given up after 30 s; five failed probes take 25 s at most.
constexpr auto SUPERVISION_TIMEOUT = std::chrono::milliseconds(120s);

constexpr char CRASH_RECORD[] =
    "[webshell][WARN] window \"main\": the web process of its page crashed; showing its page "
    "again";

// A notice written into the engine's own page for an address that could not be reached: the
// notice replaced all of that page, so the window is white but for a line of dark text at the top
// left, where a notice paragraph puts it.
bool shows_notice_on_unreachable_page(const Image& image) {
    constexpr int NOTICE_BAND_HEIGHT = 120;
    constexpr std::size_t MIN_TEXT_PIXELS = 20;
    const auto white = [](Rgb c) { return c == Rgb::hex(0xffffff); };
    const auto dark = [](Rgb c) { return c.r < 128 && c.g < 128 && c.b < 128; };
    const Rect band{0, 0, image.width() / 2, NOTICE_BAND_HEIGHT};
    return image.count_outside_not(band, white) == 0 && image.count(band, dark) >= MIN_TEXT_PIXELS;
}

class EngineFailureEndToEnd : public ShellTest {
  protected:
    // The web process rendering the shell's page, other than `other_than`.
    std::optional<pid_t> wait_for_web_process(std::optional<pid_t> other_than = std::nullopt) {
        std::optional<pid_t> found;
        wait_until(
            [&] {
                for (const pid_t child : child_pids(shell().pid())) {
                    const auto exe = process_exe(child);
                    if (child != other_than && exe && exe->filename() == "WebKitWebProcess" &&
                        process_running(child)) {
                        found = child;
                        return true;
                    }
                }
                return false;
            },
            RECOVERY_TIMEOUT);
        return found;
    }

    // Kills the page's web process as a crash would, and waits until its successor runs.
    std::optional<pid_t> kill_web_process() {
        const auto web = wait_for_web_process();
        if (!web || ::kill(*web, SIGKILL) != 0) {
            return std::nullopt;
        }
        return wait_for_web_process(web);
    }

    std::size_t page_requests() { return count_lines(shell().output(Stream::out), PAGE_REQUEST); }

    std::size_t records_containing(const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = read_log().find(text); at != std::string::npos;
             at = read_log().find(text, at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(EngineFailureEndToEnd, AKilledWebProcessBringsTheBackendsPageBackFromTheBackend) {
    auto& shell = start_shell();
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend);
    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, RECOVERY_TIMEOUT));
    ASSERT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page"));
    const auto requests = page_requests();

    ASSERT_TRUE(kill_web_process());
    ASSERT_TRUE(wait_for_record(CRASH_RECORD, RECOVERY_TIMEOUT)) << read_log();
    // The page was asked of the backend again and is shown.
    EXPECT_TRUE(wait_until([&] { return page_requests() > requests; }, RECOVERY_TIMEOUT));
    EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page-again"));
    EXPECT_EQ(records_containing("[WARN]"), 1u) << read_log();
    EXPECT_TRUE(app_records(read_log()).empty()) << read_log();
    // The backend is the one it was, never restarted.
    EXPECT_TRUE(process_running(*backend));
    EXPECT_EQ(wait_for_backend(), backend);
    EXPECT_EQ(count_text(shell.output(Stream::out), "listening on "), 1u);
    EXPECT_FALSE(shell.has_exited());
}

TEST_F(EngineFailureEndToEnd, AKilledWebProcessBringsTheLoadingPageBackWithItsNotice) {
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_NEVER_HEALTHY", "1"}}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    ASSERT_TRUE(wait_for_record("backend did not become ready within 30s", SUPERVISION_TIMEOUT));
    ASSERT_TRUE(wait_for_screen(*window, shows_notice_on_loading_page, "start-failure-notice"));

    ASSERT_TRUE(kill_web_process());
    ASSERT_TRUE(wait_for_record(CRASH_RECORD, RECOVERY_TIMEOUT)) << read_log();
    EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_loading_page, "notice-again"));
    EXPECT_EQ(app_records(read_log()),
              (std::vector<Record>{{"ERROR", "backend did not become ready within 30s"}}));
}

TEST_F(EngineFailureEndToEnd, AKilledWebProcessBringsTheReconnectingNoticeBack) {
    // Every launch waits before it listens: the reconnecting notice stays while the relaunched
    // backend waits, and the test holds it there.
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_START_DELAY_MS", "8000"}}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto first = wait_for_backend();
    ASSERT_TRUE(first);
    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT));
    ASSERT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page"));
    ASSERT_EQ(http_status_in_shell_namespace("http://127.0.0.1:8000/api/hang", "POST"), 202);
    ASSERT_TRUE(wait_for_record("backend unresponsive after 5 checks; restarting backend process",
                                SUPERVISION_TIMEOUT));
    const auto second = wait_for_backend(first);
    ASSERT_TRUE(second);
    ASSERT_EQ(::kill(*second, SIGSTOP), 0);
    ASSERT_TRUE(wait_for_screen(*window, shows_notice_on_demo_page, "reconnecting-notice"));
    const auto requests = page_requests();

    ASSERT_TRUE(kill_web_process());
    ASSERT_TRUE(wait_for_record(CRASH_RECORD, RECOVERY_TIMEOUT)) << read_log();
    // The backend's page cannot come back while its backend is held; the notice does, over the
    // page that says so.
    EXPECT_TRUE(
        wait_for_screen(*window, shows_notice_on_unreachable_page, "reconnecting-notice-again"));
    EXPECT_EQ(page_requests(), requests);
    ASSERT_EQ(::kill(*second, SIGCONT), 0);
    // The supervisor goes on as if nothing had happened: the relaunched backend is shown.
    ASSERT_TRUE(wait_for_record("backend restarted successfully", SUPERVISION_TIMEOUT));
    EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page-after-restart"));
    EXPECT_EQ(wait_for_backend(), second);
}

TEST_F(EngineFailureEndToEnd, FourKillsWithinAMinuteEndOnTheStartFailureNotice) {
    auto& shell = start_shell();
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend);
    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, RECOVERY_TIMEOUT));
    ASSERT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page"));

    for (std::size_t kill = 1; kill <= 3; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(kill_web_process());
        ASSERT_TRUE(
            wait_until([&] { return records_containing(CRASH_RECORD) == kill; }, RECOVERY_TIMEOUT))
            << read_log();
        ASSERT_TRUE(wait_until([&] { return page_requests() == 1 + kill; }, RECOVERY_TIMEOUT));
    }
    ASSERT_TRUE(kill_web_process());
    ASSERT_TRUE(
        wait_for_record("the web engine of window \"main\" kept failing; showing the "
                        "start-failure notice",
                        RECOVERY_TIMEOUT))
        << read_log();
    EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_loading_page, "start-failure-notice"));
    EXPECT_EQ(records_containing("[webshell][WARN] window \"main\": the web process of its page "
                                 "crashed; after 3 failures within 60s its page is no longer "
                                 "brought back"),
              1u)
        << read_log();
    EXPECT_EQ(app_records(read_log()),
              (std::vector<Record>{{"ERROR",
                                    "the web engine of window \"main\" kept failing; showing the "
                                    "start-failure notice"}}));
    // The backend is left alone, and the window stays on the notice.
    EXPECT_EQ(page_requests(), 4u);
    EXPECT_TRUE(process_running(*backend));
    EXPECT_EQ(wait_for_backend(), backend);
    EXPECT_FALSE(shell.has_exited());
}

}  // namespace
}  // namespace corvessa::e2e
