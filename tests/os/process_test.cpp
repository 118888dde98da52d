// Starting, ending and waiting for child processes, on every platform.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "os/process.hpp"
#include "os_test_support.hpp"

namespace {

using os_test::ScopedEnv;
using os_test::test_child_path;

#ifdef _WIN32
constexpr int KILLED_EXIT_CODE = 1;  // TerminateProcess(process, 1)
#else
constexpr int KILLED_EXIT_CODE = 128 + 9;  // SIGKILL
#endif

os::Child spawn_child(const char* mode) {
    ScopedEnv env("CORVESSA_TEST_CHILD", mode);
    auto child = os::spawn_process(test_child_path());
    if (!child) {
        ADD_FAILURE() << "spawn failed: " << os::describe(child.error());
        std::abort();
    }
    return std::move(child).value();
}

TEST(Process, MissingProgramFailsWithFileNotFound) {
    os_test::TempDir dir;
    auto child = os::spawn_process(dir.path() / "no-such-program");
    ASSERT_FALSE(child.ok());
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
    EXPECT_EQ(child.error().code, 2);
    EXPECT_FALSE(child.error().text.empty());
    EXPECT_EQ(os::describe(child.error()), child.error().text + " (os error 2)");
}

TEST(Process, WaitReturnsTheExitCode) {
    for (const char* mode : {"exit:0", "exit:7", "exit:101"}) {
        os::Child child = spawn_child(mode);
        auto status = child.wait();
        ASSERT_TRUE(status.ok()) << os::describe(status.error());
        EXPECT_EQ(status.value(), std::atoi(mode + 5)) << mode;
    }
}

TEST(Process, TerminateThenWaitReportsAKilledProcess) {
    os::Child child = spawn_child("sleep");
    ASSERT_TRUE(child.terminate().ok());
    auto status = child.wait();
    ASSERT_TRUE(status.ok()) << os::describe(status.error());
    EXPECT_EQ(status.value(), KILLED_EXIT_CODE);
}

TEST(Process, TerminatingAProcessThatHasEndedSucceeds) {
    os::Child child = spawn_child("exit:3");
    auto status = child.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 3);
    auto first = child.terminate();
    EXPECT_TRUE(first.ok()) << os::describe(first.error());
    auto second = child.terminate();
    EXPECT_TRUE(second.ok()) << os::describe(second.error());
}

TEST(Process, TerminatingTwiceSucceedsAndTheChildIsKilledOnce) {
    os::Child child = spawn_child("sleep");
    EXPECT_TRUE(child.terminate().ok());
    EXPECT_TRUE(child.terminate().ok());
    auto status = child.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), KILLED_EXIT_CODE);
}

TEST(Process, DestroyingTheRecordLeavesTheProcessRunning) {
    long pid = 0;
    {
        os::Child child = spawn_child("sleep");
        pid = child.id();
    }
    // Give a wrongly sent kill time to land before looking.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(os_test::process_running(pid));
    os_test::kill_and_reap(pid);
}

TEST(Process, AMovedRecordStillControlsTheProcess) {
    os::Child first = spawn_child("sleep");
    const long pid = first.id();
    os::Child second = std::move(first);
    EXPECT_EQ(second.id(), pid);
    os::Child third = spawn_child("exit:0");
    ASSERT_TRUE(third.wait().ok());
    third = std::move(second);  // releases the ended child, takes over the sleeping one
    EXPECT_EQ(third.id(), pid);
    ASSERT_TRUE(third.terminate().ok());
    auto status = third.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), KILLED_EXIT_CODE);
}

TEST(Process, ChildInheritsEnvironmentAndWorkingDirectoryAndGetsNoArguments) {
    os_test::TempDir work;
    os_test::TempDir out;
    const auto report_file = out.path() / "report.txt";
    const auto program = test_child_path();
    {
        os_test::ScopedCurrentDir cwd(work.path());
        ScopedEnv echo("CORVESSA_TEST_ECHO", "inherited value");
        os::Child child = spawn_child(("report:" + report_file.string()).c_str());
        auto status = child.wait();
        ASSERT_TRUE(status.ok());
        ASSERT_EQ(status.value(), 0);
    }
    auto report = os_test::read_report(report_file);
    EXPECT_EQ(report["argc"], "1");
    EXPECT_EQ(report["argv0"], program.string());
    EXPECT_TRUE(std::filesystem::equivalent(report["cwd"], work.path())) << report["cwd"];
    EXPECT_EQ(report["echo"], "inherited value");
}

}  // namespace
