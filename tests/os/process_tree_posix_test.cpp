// A backend is a tree of processes: the child leads a process group of its own, and ending it
// ends every process of the group, however deep.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

constexpr auto SCRIPT_TIMEOUT = 10s;

// Whether `pid` runs: neither gone nor a zombie (a grandchild's zombie waits for another parent).
bool alive(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A launcher script as real backends ship them: a shell that starts its server without exec.
// `body` runs in /bin/sh; "$1" is a file to write pids into.
std::filesystem::path write_script(const std::filesystem::path& dir, const std::string& body) {
    const auto script = dir / "launcher.sh";
    std::ofstream(script) << "#!/bin/sh\nout=" << (dir / "pids").string() << "\n" << body;
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// The pids the script wrote, one per line, once `count` of them are there.
std::vector<long> read_pids(const std::filesystem::path& dir, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + SCRIPT_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(dir / "pids");
        std::vector<long> pids;
        long pid = 0;
        while (in >> pid) {
            pids.push_back(pid);
        }
        if (pids.size() >= count) {
            return pids;
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

TEST(ProcessTree, TheChildLeadsAProcessGroupOfItsOwn) {
    const test_support::TempDir dir;
    auto child = os::spawn_process(write_script(
        dir.path(), "echo $$ >\"$out.tmp\"; mv \"$out.tmp\" \"$out\"; exec sleep 60\n"));
    ASSERT_TRUE(child);
    ASSERT_EQ(read_pids(dir.path(), 1).size(), 1U);
    const auto pid = static_cast<pid_t>(child.value().id());
    EXPECT_EQ(::getpgid(pid), pid);
    EXPECT_NE(::getpgid(pid), ::getpgrp());
    EXPECT_TRUE(child.value().tree_has(pid));
    EXPECT_FALSE(child.value().tree_has(::getpid()));
    EXPECT_FALSE(child.value().tree_has(0));
    ASSERT_TRUE(child.value().terminate());
    EXPECT_TRUE(child.value().wait());
}

TEST(ProcessTree, TerminateEndsEveryProcessOfTheTree) {
    const test_support::TempDir dir;
    // A server started without exec, which starts a worker of its own.
    auto child = os::spawn_process(write_script(dir.path(), R"(
sh -c 'sleep 60 & echo $$ $! >"$0.tmp"; mv "$0.tmp" "$0"; wait' "$out" &
wait
)"));
    ASSERT_TRUE(child);
    const auto pids = read_pids(dir.path(), 2);
    ASSERT_EQ(pids.size(), 2U);
    for (const long pid : pids) {
        EXPECT_TRUE(child.value().tree_has(pid)) << pid;
    }

    ASSERT_TRUE(child.value().terminate());
    const auto status = child.value().wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status.value(), 128 + SIGKILL);
    EXPECT_EQ(child.value().wait_for_tree_end(5s), std::vector<os::ProcessName>{});
    for (const long pid : pids) {
        EXPECT_FALSE(alive(pid)) << pid;
    }
    // Ending a tree that is gone is no failure.
    EXPECT_TRUE(child.value().terminate());
}

TEST(ProcessTree, AProcessThatLeavesTheGroupIsOutOfReach) {
    const test_support::TempDir dir;
    auto child = os::spawn_process(write_script(dir.path(), R"(
setsid sh -c 'echo $$ >"$0.tmp"; mv "$0.tmp" "$0"; exec sleep 60' "$out" &
wait
)"));
    ASSERT_TRUE(child);
    const auto pids = read_pids(dir.path(), 1);
    ASSERT_EQ(pids.size(), 1U);
    const long escaped = pids.front();
    EXPECT_FALSE(child.value().tree_has(escaped));

    ASSERT_TRUE(child.value().terminate());
    EXPECT_TRUE(child.value().wait());
    // The tree is gone as far as it can be seen; the daemon runs on, and this test ends it.
    EXPECT_TRUE(child.value().wait_for_tree_end(5s).empty());
    EXPECT_TRUE(alive(escaped));
    ::kill(static_cast<pid_t>(escaped), SIGKILL);
}

TEST(ProcessTree, ProcessNameIsTheShortCommandName) {
    EXPECT_EQ(os::process_name(::getpid()).substr(0, 8), "os_tests");
    EXPECT_EQ(os::process_name(0), "");
    EXPECT_EQ(os::process_name(-5), "");
}

}  // namespace
