// One running copy per user and name: a lock that dies with its holder, and a socket on which
// later starts ask the running copy to show itself.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "os/process.hpp"
#include "os/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* NAME = "com.example.test";

TEST(SingleInstance, ASecondClaimFailsUntilTheFirstIsReleased) {
    const test_support::TempDir dir;
    const auto folder = dir.path() / "runtime" / NAME;
    {
        auto first = os::claim_instance(NAME, folder);
        ASSERT_TRUE(first) << os::describe(first.error());
        ASSERT_TRUE(first.value().has_value());
        // Made for this user alone.
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700U);

        auto second = os::claim_instance(NAME, folder);
        ASSERT_TRUE(second);
        EXPECT_FALSE(second.value().has_value());
    }
    auto again = os::claim_instance(NAME, folder);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again.value().has_value());
}

TEST(SingleInstance, AskingToShowWakesTheRunningCopy) {
    const test_support::TempDir dir;
    auto claim = os::claim_instance(NAME, dir.path());
    ASSERT_TRUE(claim && claim.value());
    auto shown =
        std::async(std::launch::async, [&] { return claim.value()->wait_for_show_request(); });
    ASSERT_TRUE(os::ask_instance_to_show(NAME, dir.path()));
    ASSERT_EQ(shown.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(shown.get());

    // A peer that says something else is not a request; the next real one still comes through.
    shown = std::async(std::launch::async, [&] { return claim.value()->wait_for_show_request(); });
    {
        const int junk = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir.path() / "instance.sock").string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(junk, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(junk, "quit\n", 5), 5);
        ::close(junk);
    }
    ASSERT_TRUE(os::ask_instance_to_show(NAME, dir.path()));
    ASSERT_EQ(shown.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(shown.get());
}

TEST(SingleInstance, AskingWithNoCopyRunningFails) {
    const test_support::TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(os::ask_instance_to_show(NAME, dir.path()));
    // It gave a starting copy its few seconds, no more.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST(SingleInstance, AKilledHolderNeverBlocksTheNextStart) {
    const test_support::TempDir dir;
    const auto script = dir.path() / "holder.sh";
    const auto ready = dir.path() / "ready";
    // flock(1) holds the same kind of lock as the shell: it stands in for a copy that is killed.
    std::ofstream(script) << "#!/bin/sh\nexec flock " << (dir.path() / "instance.lock").string()
                          << " sh -c 'touch " << ready.string() << "; exec sleep 60'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto holder = os::spawn_process(script);
    ASSERT_TRUE(holder);
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(ready));

    auto blocked = os::claim_instance(NAME, dir.path());
    ASSERT_TRUE(blocked);
    EXPECT_FALSE(blocked.value().has_value());

    ASSERT_TRUE(holder.value().terminate());
    ASSERT_TRUE(holder.value().wait());
    // flock(1) runs its command as a child, which holds the lock too; the kill of the group
    // reaches it, and its lock goes once it has ended.
    ASSERT_TRUE(holder.value().wait_for_tree_end(std::chrono::seconds(5)).empty());
    auto claimed = os::claim_instance(NAME, dir.path());
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(claimed.value().has_value());
}

TEST(SingleInstance, AFolderOfAnotherUserIsRefused) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root, to give the folder to another user";
    }
    const test_support::TempDir dir;
    const auto folder = dir.path() / "theirs";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(os::claim_instance(NAME, folder));
}

TEST(SingleInstance, RuntimeFolderIsAnAbsoluteXdgRuntimeDir) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(os::user_runtime_dir(), std::filesystem::path("/run/user/1000"));
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(os::user_runtime_dir(), std::nullopt);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(os::user_runtime_dir(), std::nullopt);
    if (restore) {
        ::setenv("XDG_RUNTIME_DIR", restore->c_str(), 1);
    }
}

}  // namespace
