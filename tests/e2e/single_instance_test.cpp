// One copy of the app per user: a second start while it runs makes no window and no backend,
// leaves the log file alone, brings the running window to the front and ends with status 0. A
// copy killed from outside never blocks the next start. Under openbox, which minimises and
// activates windows as a desktop's window manager does.
#include <gtest/gtest.h>
#include <signal.h>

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

constexpr auto SUPERVISION_TIMEOUT = std::chrono::milliseconds(120s);
constexpr auto TOOL_TIMEOUT = std::chrono::milliseconds(20s);
// A second start answers within a few seconds; the rest is slack for two busy cores.
constexpr auto SECOND_START_TIMEOUT = std::chrono::milliseconds(20s);

const char* const ALREADY_RUNNING =
    "Corvessa is already running; its window was brought to the front\n";

class SingleInstanceEndToEnd : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        for (const char* tool : {"openbox", "xdotool", "xprop"}) {
            if (!find_program(tool)) {
                GTEST_SKIP() << "this test needs " << tool
                             << " (tools/install-deps.sh --test installs it)";
            }
        }
        SpawnOptions options;
        options.argv = {"openbox", "--sm-disable"};
        options.env = current_environment();
        set_env(options.env, "DISPLAY", display());
        window_manager_.emplace(options);
        ASSERT_TRUE(wait_until(
            [&] {
                return tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                       std::string::npos;
            },
            TOOL_TIMEOUT, LOG_POLL_INTERVAL))
            << "openbox did not come up";
    }

    void TearDown() override {
        ShellTest::TearDown();
        window_manager_.reset();
    }

    // What a tool run against the test's display prints; empty when it fails.
    std::string tool(std::vector<std::string> argv) {
        SpawnOptions options;
        options.argv = std::move(argv);
        options.env = current_environment();
        set_env(options.env, "DISPLAY", display());
        const auto result = run_to_end(options, TOOL_TIMEOUT);
        return result.status.exited_with(0) ? result.out : std::string();
    }

    bool hidden(WindowId window) {
        return tool({"xprop", "-id", std::to_string(window), "_NET_WM_STATE"})
                   .find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    }

    bool active(WindowId window) {
        return tool({"xdotool", "getactivewindow"}) == std::to_string(window) + "\n";
    }

    std::optional<WindowId> wait_for_backend_page() {
        const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
        if (!window ||
            !shell().wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT) ||
            !wait_for_screen(*window, shows_demo_page, "backend-page")) {
            return std::nullopt;
        }
        return window;
    }

  private:
    std::optional<Subprocess> window_manager_;
};

TEST_F(SingleInstanceEndToEnd, ASecondStartBringsTheFirstWindowBackAndEnds) {
    auto& first = start_shell();
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << first.output(Stream::err);
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << first.output(Stream::err);

    tool({"xdotool", "windowminimize", "--sync", std::to_string(*window)});
    ASSERT_TRUE(wait_until([&] { return hidden(*window); }, TOOL_TIMEOUT, LOG_POLL_INTERVAL));
    const std::string log_before = read_log();

    auto second = start_another_shell();
    const auto status = second.wait_exit(SECOND_START_TIMEOUT);
    ASSERT_TRUE(status) << "the second start did not end";
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
    EXPECT_EQ(second.output(Stream::out), ALREADY_RUNNING);
    EXPECT_EQ(second.output(Stream::err), "");

    // The first window is shown again and is the active one.
    EXPECT_TRUE(wait_until([&] { return !hidden(*window) && active(*window); }, TOOL_TIMEOUT,
                           LOG_POLL_INTERVAL))
        << tool({"xprop", "-id", std::to_string(*window), "_NET_WM_STATE"});
    // No second window, no second backend, and the log file is as the first shell left it.
    EXPECT_EQ(x().find_windows("Corvessa").size(), 1U);
    EXPECT_EQ(wait_for_backend(backend, std::chrono::milliseconds(2s)), std::nullopt);
    EXPECT_EQ(read_log().substr(0, log_before.size()), log_before);
    EXPECT_TRUE(app_records(read_log()).empty()) << read_log();
    EXPECT_FALSE(first.has_exited());
}

TEST_F(SingleInstanceEndToEnd, AKilledCopyNeverBlocksTheNextStart) {
    auto& first = start_shell();
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << first.output(Stream::err);
    ASSERT_TRUE(x().wait_for_window("Corvessa", WINDOW_TIMEOUT));

    ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
    ASSERT_TRUE(first.wait_exit(EXIT_TIMEOUT));
    // The backend of a killed shell runs on (its own namespace keeps it from the next one).
    ASSERT_EQ(::kill(-*backend, SIGKILL), 0);
    ASSERT_TRUE(reap_adopted(*backend, EXIT_TIMEOUT));

    auto& next = start_shell();
    const auto window = wait_for_backend_page();
    ASSERT_TRUE(window) << next.output(Stream::out) << next.output(Stream::err);
    EXPECT_EQ(next.output(Stream::out).find("already running"), std::string::npos);
}

}  // namespace
}  // namespace corvessa::e2e
