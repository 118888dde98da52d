// POSIX-only process behaviour: descriptors, signal state, zombies, signals from elsewhere.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "os/process.hpp"
#include "os_test_support.hpp"

namespace {

using os_test::ScopedEnv;

// Runs the report child and returns its report.
std::map<std::string, std::string> child_report() {
    os_test::TempDir out;
    const auto report_file = out.path() / "report.txt";
    ScopedEnv mode("CORVESSA_TEST_CHILD", "report:" + report_file.string());
    auto child = os::spawn_process(os_test::test_child_path());
    EXPECT_TRUE(child.ok());
    if (!child) {
        return {};
    }
    auto status = child.value().wait();
    EXPECT_TRUE(status.ok() && status.value() == 0);
    return os_test::read_report(report_file);
}

std::set<int> parse_fds(const std::string& list) {
    std::set<int> fds;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        fds.insert(std::stoi(item));
    }
    return fds;
}

TEST(ProcessPosix, OnlyTheStandardStreamsReachTheChild) {
    // Descriptors without close-on-exec, as a careless library would leave them.
    const int leaked_file = ::open("/dev/null", O_RDONLY);
    int leaked_pipe[2] = {-1, -1};
    ASSERT_GE(leaked_file, 3);
    ASSERT_EQ(::pipe(leaked_pipe), 0);

    std::set<int> expected;
    for (int fd : {0, 1, 2}) {
        if (::fcntl(fd, F_GETFD) != -1) {
            expected.insert(fd);
        }
    }
    const auto report = child_report();
    ::close(leaked_file);
    ::close(leaked_pipe[0]);
    ::close(leaked_pipe[1]);

    ASSERT_TRUE(report.count("fds"));
    EXPECT_EQ(parse_fds(report.at("fds")), expected) << report.at("fds");
}

TEST(ProcessPosix, ChildStartsWithACleanSignalState) {
    // A blocked signal on the launching thread and an ignored one in the process.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    sigset_t old_mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_action {};
    ASSERT_EQ(sigaction(SIGUSR1, &ignore, &old_action), 0);

    auto report = child_report();
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGUSR1, &old_action, nullptr);

    ASSERT_TRUE(report.count("sigblk"));
    ASSERT_TRUE(report.count("sigign"));
    EXPECT_EQ(std::stoull(report["sigblk"], nullptr, 16), 0u);
    // Signals 1 to 31; the C library keeps a few real-time signals for itself.
    EXPECT_EQ(std::stoull(report["sigign"], nullptr, 16) & 0x7FFFFFFFull, 0u);
}

TEST(ProcessPosix, TerminatingAnEndedButUnreapedChildSucceeds) {
    ScopedEnv mode("CORVESSA_TEST_CHILD", "exit:5");
    auto spawned = os::spawn_process(os_test::test_child_path());
    ASSERT_TRUE(spawned.ok());
    os::Child child = std::move(spawned).value();
    // Wait for the end without reaping: the child is now a zombie.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child.id()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(child.terminate().ok());
    auto status = child.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 5);
}

TEST(ProcessPosix, WaitReportsASignalFromElsewhereAs128PlusSignal) {
    ScopedEnv mode("CORVESSA_TEST_CHILD", "sleep");
    auto spawned = os::spawn_process(os_test::test_child_path());
    ASSERT_TRUE(spawned.ok());
    os::Child child = std::move(spawned).value();
    ASSERT_EQ(::kill(static_cast<pid_t>(child.id()), SIGTERM), 0);
    auto status = child.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 128 + SIGTERM);
}

TEST(ProcessPosix, AMovedFromRecordSignalsNothing) {
    ScopedEnv mode("CORVESSA_TEST_CHILD", "sleep");
    auto spawned = os::spawn_process(os_test::test_child_path());
    ASSERT_TRUE(spawned.ok());
    os::Child child = std::move(spawned).value();
    os::Child taken = std::move(child);
    // kill(-1) would hit every process we may signal, this test runner included.
    EXPECT_FALSE(child.terminate().ok());  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(child.wait().ok());       // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(os_test::process_running(taken.id()));
    ASSERT_TRUE(taken.terminate().ok());
    ASSERT_TRUE(taken.wait().ok());
}

TEST(ProcessPosix, ANonExecutableFileFailsWithPermissionDenied) {
    os_test::TempDir dir;
    const auto file = dir.path() / "plain.txt";
    { std::ofstream(file) << "not a program\n"; }
    auto child = os::spawn_process(file);
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(os::describe(child.error()), "Permission denied (os error 13)");
}

}  // namespace
