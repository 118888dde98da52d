// How the shell starts its backend and ends it: a plain child with the shell's standard streams
// and nothing else, killed when the window is asked to close, and a start that fails when the
// backend executable is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "shell_output.hpp"

namespace corvessa::e2e {
namespace {

const std::pair<std::string, std::string> NEVER_HEALTHY{"CORVESSA_DEMO_NEVER_HEALTHY", "1"};

// A /proc file whose entries are separated by NUL bytes (cmdline, environ).
std::vector<std::string> read_nul_separated(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> entries;
    for (std::string entry; std::getline(file, entry, '\0');) {
        entries.push_back(entry);
    }
    return entries;
}

class BackendLaunchEndToEnd : public ShellTest {};

TEST_F(BackendLaunchEndToEnd, BackendIsAPlainChildWithOnlyTheStandardStreams) {
    // The shell's working directory is not its resource directory: the backend inherits it.
    const auto elsewhere = temp() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The demo backend first waits, with nothing open of its own, before it listens.
    auto& shell =
        start_shell({.env = {{"CORVESSA_DEMO_START_DELAY_MS", "600000"}}, .cwd = elsewhere});
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    ASSERT_TRUE(
        shell.wait_for_text(Stream::out, "demo-backend: waiting 600000 ms", BACKEND_TIMEOUT));

    const auto proc = std::filesystem::path("/proc") / std::to_string(*backend);
    EXPECT_EQ(process_exe(*backend), std::filesystem::canonical(built_backend()));
    EXPECT_EQ(read_nul_separated(proc / "cmdline"),
              (std::vector<std::string>{built_backend().string()}));
    EXPECT_EQ(std::filesystem::read_symlink(proc / "cwd"), elsewhere);
    const auto environment = read_nul_separated(proc / "environ");
    EXPECT_NE(
        std::find(environment.begin(), environment.end(), "CORVESSA_DEMO_START_DELAY_MS=600000"),
        environment.end());
    // The leader of a process group of its own, so that ending it ends every process it starts,
    // and still the shell's own child.
    const auto backend_stat = read_proc_stat(*backend);
    const auto shell_stat = read_proc_stat(shell.pid());
    ASSERT_TRUE(backend_stat && shell_stat);
    EXPECT_EQ(backend_stat->pgrp, *backend);
    EXPECT_NE(backend_stat->pgrp, shell_stat->pgrp);
    EXPECT_EQ(backend_stat->ppid, shell.pid());

    // Only descriptors 0, 1 and 2, and they are the shell's own.
    EXPECT_EQ(open_fds(*backend), (std::vector<int>{0, 1, 2})) << [&] {
        std::string targets;
        for (const int fd : open_fds(*backend)) {
            targets += std::to_string(fd) + " -> " + fd_target(*backend, fd) + "\n";
        }
        return targets;
    }();
    for (const int fd : {0, 1, 2}) {
        EXPECT_EQ(same_open_file(*backend, fd, shell.pid(), fd), true) << "fd " << fd;
    }
}

struct CloseCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* wait_for_stdout_line;  // a sign that the shell has got to the state under test
};

void PrintTo(const CloseCase& state, std::ostream* out) {
    *out << state.name;
}

class CloseRequestEndToEnd : public ShellTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRequestEndToEnd, KillsTheBackendBeforeTheShellEnds) {
    auto& shell = start_shell({.env = GetParam().env});
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    if (GetParam().wait_for_stdout_line) {
        ASSERT_TRUE(shell.wait_for_line_matching(
            Stream::out, std::regex(GetParam().wait_for_stdout_line), BACKEND_TIMEOUT));
    }

    ASSERT_TRUE(x().send_close_request(*window));
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end after the close request";
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));

    // Once the shell is gone its backend comes back to this process, already killed: a backend
    // that the shell had left running would still run here.
    const auto backend_end = reap_adopted(*backend, EXIT_TIMEOUT);
    EXPECT_FALSE(process_running(*backend)) << "the backend outlived the shell";
    if (backend_end) {
        EXPECT_EQ(backend_end->signal, SIGKILL) << backend_end->describe();
    }
}

INSTANTIATE_TEST_SUITE_P(States, CloseRequestEndToEnd,
                         ::testing::Values(CloseCase{"OnTheLoadingPage", {NEVER_HEALTHY}, nullptr},
                                           CloseCase{
                                               "OnTheBackendPage", {}, "demo-backend: GET /"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(BackendLaunchEndToEnd, CloseAfterTheBackendEndedByItselfEndsCleanly) {
    auto& shell = start_shell({.env = {{"CORVESSA_DEMO_EXIT_AFTER_S", "1"}}});
    const auto backend = wait_for_backend();
    ASSERT_TRUE(backend) << shell.output(Stream::err);
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    ASSERT_TRUE(wait_until([&] { return !process_running(*backend); }, BACKEND_TIMEOUT))
        << "the demo backend did not end by itself";
    EXPECT_FALSE(shell.has_exited());

    ASSERT_TRUE(x().send_close_request(*window));
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end after the close request";
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
    EXPECT_EQ(shell.output(Stream::err), "");
}

TEST_F(BackendLaunchEndToEnd, MissingBackendEndsTheStartAfterTheWindowIsBuilt) {
    const auto shell_path = copy_layout(/*with_backend=*/false);
    x().watch_top_level_windows();
    auto& shell = start_shell({.executable = shell_path});
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end without its backend";
    EXPECT_EQ(*status, (ExitStatus{101, std::nullopt}));

    ASSERT_TRUE(shell.wait_for_end_of_output(EXIT_TIMEOUT));
    const auto expected = "failed to start backend at \"" +
                          (shell_path.parent_path() / "backend" / "corvessa-backend").string() +
                          "\": No such file or directory (os error 2)\n";
    EXPECT_EQ(shell.output(Stream::err), expected);
    // Standard error may go nowhere: the log file has the message too, as an error record.
    EXPECT_EQ(app_records(read_log()),
              (std::vector<Record>{{"ERROR", expected.substr(0, expected.size() - 1)}}));

    // The window was built before the launch failed.
    const auto created = x().created_top_level_windows();
    EXPECT_TRUE(std::any_of(created.begin(), created.end(),
                            [](const auto& window) {
                                return window.size == Size{1280, 800};
                            }))
        << created.size() << " top-level windows were created, none of 1280x800";
}

}  // namespace
}  // namespace corvessa::e2e
