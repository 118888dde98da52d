// The shell on both display servers a Linux desktop runs: X11 (Xvfb) and Wayland (weston on its
// headless backend). The cases here need no X11-only tool: they read the shell's output, its log
// file and, under Wayland, the protocol lines of the client (WAYLAND_DEBUG).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "shell_output.hpp"

namespace corvessa::e2e {
namespace {

constexpr auto SUPERVISION_TIMEOUT = std::chrono::milliseconds(150s);
// Long enough for the page to be painted and the placeholder to go after the page's request.
constexpr auto SETTLE = 3s;

const char* const IDENTIFIER = "com.corvessa.app";
const char* const WM_CLASS = "Corvessa";  // the menu entry's StartupWMClass

// What the Wayland client says when it names its window for the desktop.
const std::regex APP_ID_REQUEST(R"re(xdg_toplevel@\d+\.set_app_id\("([^"]*)"\))re");

// Headless weston has no seat, so GDK finds no keyboard; those records say nothing of the shell.
bool about_the_missing_seat(const std::string& line) {
    return line.find("gdk_seat_get_") != std::string::npos ||
           line.find("GDK_IS_SEAT") != std::string::npos;
}

struct ServerCase {
    const char* name;
    bool wayland;
};

void PrintTo(const ServerCase& c, std::ostream* out) {
    *out << c.name;
}

const ServerCase SERVERS[] = {{"X11", false}, {"Wayland", true}};

// The shell on one display server.
class OnDisplayServer : public ShellTest {
  protected:
    explicit OnDisplayServer(bool wayland)
        : ShellTest(wayland ? DisplayServer::wayland : DisplayServer::x11), wayland_(wayland) {}

    // The toolkit's warnings and errors in the log, the missing seat aside under weston.
    std::vector<std::string> toolkit_problems_in_log() const {
        auto problems = toolkit_problems(read_log());
        if (wayland_) {
            std::erase_if(problems, about_the_missing_seat);
        }
        return problems;
    }

    // Ends the shell with a polite signal, as a logout would, and expects the usual close.
    void end_politely(Subprocess& shell, pid_t backend) {
        ASSERT_EQ(::kill(shell.pid(), SIGTERM), 0);
        const auto status = shell.wait_exit(EXIT_TIMEOUT);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
        const auto end = reap_adopted(backend, EXIT_TIMEOUT);
        ASSERT_TRUE(end) << "the backend outlived the shell";
        EXPECT_EQ(end->signal, SIGKILL) << end->describe();
    }

  private:
    bool wayland_;
};

class DisplayServerEndToEnd : public OnDisplayServer,
                              public ::testing::WithParamInterface<ServerCase> {
  protected:
    DisplayServerEndToEnd() : OnDisplayServer(GetParam().wayland) {}
};

// Cases that the fault matrix proves on X11, again under Wayland.
class WaylandEndToEnd : public OnDisplayServer {
  protected:
    WaylandEndToEnd() : OnDisplayServer(true) {}
};

TEST_P(DisplayServerEndToEnd, ACleanStartShowsTheBackendNamedForTheDesktopWithoutToolkitRecords) {
    ShellLaunch launch;
    if (GetParam().wayland) {
        launch.env = {{"WAYLAND_DEBUG", "client"}};
    }
    auto& shell = start_shell(launch);
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT))
        << shell.output(Stream::out);
    std::this_thread::sleep_for(SETTLE);

    if (GetParam().wayland) {
        // The window's app_id ties it to the menu entry com.corvessa.app.desktop.
        const std::string protocol = shell.output(Stream::err);
        std::smatch request;
        ASSERT_TRUE(std::regex_search(protocol, request, APP_ID_REQUEST))
            << protocol.substr(0, 2000);
        EXPECT_EQ(request[1].str(), IDENTIFIER);
    } else {
        const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
        ASSERT_TRUE(window);
        const auto wm_class = x().wm_class(*window);
        ASSERT_TRUE(wm_class);
        EXPECT_EQ(wm_class->class_name, WM_CLASS);
    }
    EXPECT_EQ(toolkit_problems_in_log(), std::vector<std::string>{}) << read_log();

    end_politely(shell, *backend);
    EXPECT_EQ(toolkit_problems_in_log(), std::vector<std::string>{}) << read_log();
    EXPECT_EQ(app_records(read_log()),
              (std::vector<Record>{{"INFO", "received SIGTERM; closing the window"}}));
}

TEST_F(WaylandEndToEnd, ABackendKilledFromOutsideIsRestartedAndShownAgain) {
    auto& shell = start_shell();
    const auto first = wait_for_backend();
    ASSERT_TRUE(first) << shell.output(Stream::err);
    ASSERT_TRUE(shell.wait_for_line_matching(Stream::out, PAGE_REQUEST, SUPERVISION_TIMEOUT));

    ASSERT_EQ(::kill(*first, SIGKILL), 0);
    ASSERT_TRUE(wait_for_record("backend restarted successfully", SUPERVISION_TIMEOUT))
        << read_log();
    const auto second = wait_for_backend(first);
    ASSERT_TRUE(second);
    // The window asked the new backend for its page.
    EXPECT_TRUE(shell.wait_for_output(
        Stream::out,
        [](std::string_view out) { return count_lines(std::string(out), PAGE_REQUEST) >= 2; },
        SUPERVISION_TIMEOUT));
    EXPECT_EQ(app_records(read_log()), ONE_RESTART);

    end_politely(shell, *second);
    EXPECT_EQ(toolkit_problems_in_log(), std::vector<std::string>{}) << read_log();
}

TEST_F(WaylandEndToEnd, AMissingBackendEndsTheStart) {
    auto& shell = start_shell({.executable = copy_layout(false)});
    const auto status = shell.wait_exit(SUPERVISION_TIMEOUT);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{101, std::nullopt}));
    EXPECT_NE(shell.output(Stream::err).find("failed to start backend at"), std::string::npos)
        << shell.output(Stream::err);
}

INSTANTIATE_TEST_SUITE_P(Servers, DisplayServerEndToEnd, ::testing::ValuesIn(SERVERS),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace corvessa::e2e
