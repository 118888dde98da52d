// The supervisor as the user sees it: the window moves on from the loading page to the backend's
// page, a backend that stops answering is restarted, a backend that never answers ends with a
// notice, and a backend executable that is gone at a restart leaves the reconnecting notice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "page_looks.hpp"
#include "shell_output.hpp"

namespace corvessa::e2e {
namespace {

// Five failed probes take 25 s at most; a start that never succeeds is given up after 30 s.
constexpr auto SUPERVISION_TIMEOUT = std::chrono::milliseconds(120s);
// Long enough for a supervisor that went on probing to show it, in health requests.
constexpr auto QUIET_PERIOD = 4s;

class SupervisorEndToEnd : public ShellTest {};

TEST_F(SupervisorEndToEnd, MovesFromTheLoadingPageToTheBackendPage) {
    // The backend is held stopped before it listens until the loading page has been seen: a
    // slow start, however long the web engine takes to paint its first page.
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_START_DELAY_MS", "2000"}}});
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    ASSERT_EQ(::kill(*backend, SIGSTOP), 0);
    ASSERT_EQ(shell.output(Stream::out).find("listening on "), std::string::npos)
        << "the backend was listening before it could be held";
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    EXPECT_TRUE(wait_for_screen(*window, shows_loading_page, "loading-page"));
    ASSERT_EQ(::kill(*backend, SIGCONT), 0);

    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT))
        << "the window never asked the backend for its page";
    EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page"));
    EXPECT_TRUE(app_records(read_log()).empty()) << "a successful start is not logged";
}

TEST_F(SupervisorEndToEnd, RestartsABackendThatStopsAnswering) {
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_HANG_AFTER_S", "3"}}});
    const auto first = wait_for_backend();
    ASSERT_TRUE(first) << shell.output(Stream::err);
    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT));

    ASSERT_TRUE(wait_for_record("backend restarted successfully", SUPERVISION_TIMEOUT));
    std::vector<std::string> lines;
    auto records = app_records(read_log(), &lines);
    // The relaunched backend hangs again after three seconds; only the first restart counts.
    ASSERT_GE(records.size(), ONE_RESTART.size());
    records.resize(ONE_RESTART.size());
    EXPECT_EQ(records, ONE_RESTART);
    // The same lines went to standard output.
    for (std::size_t i = 0; i < ONE_RESTART.size(); ++i) {
        EXPECT_NE(shell.output(Stream::out).find(lines[i] + "\n"), std::string::npos) << lines[i];
    }

    // A new backend process, whose page the window asked for again; the old one is gone.
    const auto second = wait_for_backend(first);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_FALSE(process_running(*first));
    EXPECT_TRUE(
        wait_until([&] { return count_lines(shell.output(Stream::out), PAGE_REQUEST) >= 2; },
                   BACKEND_TIMEOUT));
}

TEST_F(SupervisorEndToEnd, GivesUpOnABackendThatNeverBecomesReady) {
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_NEVER_HEALTHY", "1"}}});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend);

    ASSERT_TRUE(wait_for_record("backend did not become ready within 30s", SUPERVISION_TIMEOUT));
    EXPECT_EQ(app_records(read_log()),
              (std::vector<Record>{{"ERROR", "backend did not become ready within 30s"}}));

    // The start-failure notice replaces the spinner: the page's colours stay, and it no longer
    // moves.
    const auto notice =
        wait_for_screen(*window, shows_notice_on_loading_page, "start-failure-notice");
    ASSERT_TRUE(notice);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(x().capture(*window), notice) << "the page still changes by itself";

    // Supervision has ended: no more probes, no restart, and the backend is left running.
    const auto probes = count_lines(shell.output(Stream::out), HEALTH_REQUEST);
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_EQ(count_lines(shell.output(Stream::out), HEALTH_REQUEST), probes);
    EXPECT_TRUE(process_running(*backend));
    EXPECT_EQ(wait_for_backend(), backend);
    EXPECT_FALSE(shell.has_exited());
}

TEST_F(SupervisorEndToEnd, MissingExecutableAtARestartLeavesTheReconnectingNotice) {
    const auto shell_path = copy_layout(/*with_backend=*/true);
    const auto backend_path = shell_path.parent_path() / "backend" / "corvessa-backend";
    auto& shell = start_shell({.executable = shell_path});
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend);
    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT));
    ASSERT_TRUE(wait_for_screen(*window, shows_demo_page, "backend-page"));

    // The running backend keeps its program; the next launch finds nothing. Then the backend
    // is told to stop answering.
    std::filesystem::rename(backend_path, backend_path.string() + ".moved");
    ASSERT_EQ(http_status_in_shell_namespace("http://127.0.0.1:8000/api/hang", "POST"), 202);
    const auto failure = "failed to start backend at \"" + backend_path.string() +
                         "\": No such file or directory (os error 2)\n";
    ASSERT_TRUE(shell.wait_for_text(Stream::err, failure, SUPERVISION_TIMEOUT))
        << shell.output(Stream::err);

    // The application runs on with the notice, and nothing restarts the backend.
    EXPECT_TRUE(wait_for_screen(*window, shows_notice_on_demo_page, "reconnecting-notice"));
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_FALSE(shell.has_exited());
    EXPECT_TRUE(x().window_exists(*window));
    EXPECT_TRUE(shows_notice_on_demo_page(x().capture(*window).value_or(Image(0, 0, {}))));
    EXPECT_FALSE(process_running(*backend));
    EXPECT_FALSE(wait_for_backend(std::nullopt, 0ms));
    const auto records = app_records(read_log());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(),
              (Record{"ERROR", "backend unresponsive after 5 checks; restarting backend process"}));

    // Closing still works.
    ASSERT_TRUE(x().send_close_request(*window));
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end after the close request";
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
}

}  // namespace
}  // namespace corvessa::e2e
