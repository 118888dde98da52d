// The Debian package as a user gets it: unpacked (not installed) into a scratch root, started
// through its usr/bin/corvessa link. The shell must find its backend beside its real path, show
// the backend's page in a window whose class the package's desktop entry names, and leave
// nothing behind when the window is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "page_looks.hpp"
#include "support/desktop_entry.hpp"

namespace corvessa::e2e {
namespace {

using test_support::desktop_entry_value;

constexpr auto UNPACK_TIMEOUT = std::chrono::milliseconds(60s);

// Running processes that came back to this test process and run a program from `root` or a
// web engine helper.
std::vector<pid_t> leftovers(const std::filesystem::path& root) {
    std::vector<pid_t> found;
    for (const pid_t child : child_pids(::getpid())) {
        const auto exe = process_exe(child);
        if (!exe || !process_running(child)) {
            continue;
        }
        const bool from_root = exe->string().starts_with(root.string() + "/");
        if (from_root || exe->filename().string().starts_with("WebKit")) {
            found.push_back(child);
        }
    }
    return found;
}

class DebPackageEndToEnd : public ShellTest {
  protected:
    // Unpacks the built package into temp()/root with dpkg-deb, as dpkg would lay it out.
    std::filesystem::path unpack() {
        const std::filesystem::path deb = CORVESSA_E2E_DEB;
        EXPECT_TRUE(std::filesystem::exists(deb))
            << deb << " is missing; build it with the target 'package'";
        const auto root = temp() / "root";
        std::filesystem::create_directories(root);
        SpawnOptions unpack;
        unpack.argv = {"dpkg-deb", "-x", deb.string(), root.string()};
        unpack.env = current_environment();
        const auto result = run_to_end(unpack, UNPACK_TIMEOUT);
        EXPECT_EQ(result.status, (ExitStatus{0, std::nullopt})) << result.err;
        return root;
    }
};

TEST_F(DebPackageEndToEnd, RunsFromTheLinkInBinAndEndsCleanlyOnClose) {
    const auto root = unpack();
    ASSERT_FALSE(HasFailure());
    const auto link = root / "usr" / "bin" / "corvessa";
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    const auto app_dir = root / "usr" / "lib" / "corvessa";
    EXPECT_EQ(std::filesystem::canonical(link), app_dir / "corvessa");

    auto& shell = start_shell({.executable = link});
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    EXPECT_EQ(process_exe(*backend), app_dir / "backend" / "corvessa-backend");

    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    // The menu entry ties the window to itself through its class.
    const auto startup_class = desktop_entry_value(
        root / "usr" / "share" / "applications" / "com.corvessa.app.desktop", "StartupWMClass");
    ASSERT_TRUE(startup_class);
    const auto wm_class = x().wm_class(*window);
    ASSERT_TRUE(wm_class);
    EXPECT_EQ(wm_class->class_name, *startup_class);

    EXPECT_TRUE(wait_for_screen(*window, shows_demo_page, "demo-page"))
        << "the backend's page was not shown";

    ASSERT_TRUE(x().send_close_request(*window));
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end after the close request";
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
    const auto backend_end = reap_adopted(*backend, EXIT_TIMEOUT);
    EXPECT_FALSE(process_running(*backend)) << "the backend outlived the shell";
    if (backend_end) {
        EXPECT_EQ(backend_end->signal, SIGKILL) << backend_end->describe();
    }
    EXPECT_TRUE(wait_until([&] { return leftovers(root).empty(); }, EXIT_TIMEOUT))
        << leftovers(root).size() << " processes were left running";
}

}  // namespace
}  // namespace corvessa::e2e
