#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/image.hpp"
#include "harness/subprocess.hpp"
#include "harness/weston_server.hpp"
#include "harness/x_client.hpp"
#include "harness/xvfb_server.hpp"
#include "support/temp_dir.hpp"

namespace corvessa::e2e {

using namespace std::chrono_literals;

// Deadlines only keep a broken run from hanging; none of them is a claim about speed. They are
// generous because two of these tests, each with its own X server and web engine, share two
// cores.
inline constexpr auto WINDOW_TIMEOUT = std::chrono::milliseconds(60s);
inline constexpr auto PAINT_TIMEOUT = std::chrono::milliseconds(60s);
inline constexpr auto EXIT_TIMEOUT = std::chrono::milliseconds(30s);
inline constexpr auto BACKEND_TIMEOUT = std::chrono::milliseconds(30s);
// How often the log file is read while a test waits for a record in it.
inline constexpr auto LOG_POLL_INTERVAL = std::chrono::milliseconds(200ms);

// The programs under test, as the build lays them out: the shell, and the demo backend in the
// subfolder "backend" of the shell's folder.
std::filesystem::path built_shell();
std::filesystem::path built_backend();

struct ShellLaunch {
    std::filesystem::path executable = built_shell();
    std::vector<std::string> args{};
    std::vector<std::pair<std::string, std::string>> env{};  // added to the shell's environment
    bool display = true;                                     // false: no DISPLAY at all
    std::filesystem::path cwd{};                             // empty: the test's own
};

// An HTTP request from inside the network namespace of process `pid`; the status, or 0 without
// answer.
int http_status_in_namespace_of(pid_t pid, std::string_view url, std::string_view method = "GET");

// Fixture for tests that drive the real shell: each test gets its own X server, its own temp
// HOME and XDG_DATA_HOME, and a shell started in a network namespace of its own (so that its
// backend's port 8000 is private and tests run side by side). Everything the test started is
// killed and reaped when it ends; on failure the shell's output, its log file and the last
// screenshot are kept for the reader. Used from the test's thread.
class ShellTest : public ::testing::Test {
  protected:
    // The display server the shell runs on: an X server (Xvfb) by default, or a Wayland
    // compositor (weston, headless), which a fixture chooses in its constructor. Under Wayland
    // there is no X client: x() must not be used.
    enum class DisplayServer { x11, wayland };
    explicit ShellTest(DisplayServer server = DisplayServer::x11) : display_server_(server) {}

    // Skips (with the reason) when the machine cannot run these tests: not root (needed for
    // unshare -n), or Xvfb (weston under Wayland), unshare, ip or nsenter missing.
    void SetUp() override;
    void TearDown() override;

    Subprocess& start_shell(ShellLaunch launch = {});
    // Starts another copy of the shell beside the running one, as a second click on the menu
    // entry would: in its network namespace, with the same home, data and runtime folders and the
    // same display. The caller owns it.
    Subprocess start_another_shell(ShellLaunch launch = {});
    Subprocess& shell() { return *shell_; }
    XClient& x() { return *x_; }
    // The test's X server, as DISPLAY names it for tools run against it.
    const std::string& display() const { return xvfb_->display(); }
    const std::filesystem::path& temp() const { return temp_.path(); }
    // The shell's XDG_RUNTIME_DIR (where weston's socket lies under Wayland).
    std::filesystem::path runtime_dir() const;

    // Copies the shell (and, when asked, the demo backend beside it in backend/) into a fresh
    // folder of the temp dir, for tests that change the layout; returns the copied shell.
    std::filesystem::path copy_layout(bool with_backend);

    // The shell's log file under the private XDG_DATA_HOME, and its text ("" when missing).
    std::filesystem::path log_file() const;
    std::string read_log() const;
    // Waits until the shell's record that ends in `message` has reached both of its places: the
    // log file, and the shell's standard output, which this process reads on a thread of its
    // own. False when `timeout` passes first.
    bool wait_for_record(std::string_view message, std::chrono::milliseconds timeout);

    // Waits for the shell's running backend child (other than `other_than`); returns its pid.
    std::optional<pid_t> wait_for_backend(std::optional<pid_t> other_than = std::nullopt,
                                          std::chrono::milliseconds timeout = BACKEND_TIMEOUT);

    // Captures the window until `shows` holds; the last capture is kept as a failure artefact
    // under `what` (and every matching one when CORVESSA_E2E_KEEP_SCREENSHOTS is set).
    std::optional<Image> wait_for_screen(WindowId window,
                                         const std::function<bool(const Image&)>& shows,
                                         std::string_view what,
                                         std::chrono::milliseconds timeout = PAINT_TIMEOUT);

    // An HTTP request from inside the shell's network namespace; the status, or 0 without
    // answer.
    int http_status_in_shell_namespace(std::string_view url, std::string_view method = "GET");

  private:
    // The shell's whole environment: the test's own, with the private folders and the display.
    std::vector<std::string> shell_environment(const ShellLaunch& launch);

    test_support::TempDir temp_{"corvessa-e2e"};
    DisplayServer display_server_;
    std::optional<XvfbServer> xvfb_;
    std::optional<WestonServer> weston_;
    std::optional<XClient> x_;
    std::optional<Subprocess> shell_;
    std::optional<std::pair<std::string, Image>> last_capture_;
};

}  // namespace corvessa::e2e
