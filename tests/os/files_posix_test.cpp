// POSIX-only file behaviour: close-on-exec, write errors, the XDG data folder.

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "os/files.hpp"
#include "os_test_support.hpp"

namespace {

using os_test::ScopedEnv;

// The descriptor of this process that refers to `path`, found through /proc/self/fd.
std::optional<int> descriptor_of(const std::filesystem::path& path) {
    // Each entry is a link named after a descriptor number. A link that cannot be read is skipped
    // through the error code instead of throwing. The comparison is on the path as written, so
    // `path` must already be free of symbolic links.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target == path) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return std::nullopt;
}

TEST(FilesPosix, AppendedFilesAreCloseOnExecAndOwnerWritable) {
    os_test::TempDir dir;
    // The links in /proc/self/fd hold resolved paths, so a temporary folder reached through a
    // symbolic link would never match. Only the folder is resolved, because canonical() fails on a
    // file that does not exist yet.
    const auto path = std::filesystem::canonical(dir.path()) / "app.log";
    auto file = os::open_for_append(path);
    ASSERT_TRUE(file.ok());
    const auto fd = descriptor_of(path);
    ASSERT_TRUE(fd.has_value());
    // Close-on-exec belongs to the descriptor and append mode to the open file, hence the two
    // different queries.
    EXPECT_TRUE(::fcntl(*fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(*fd, F_GETFL) & O_APPEND);
    const auto perms = std::filesystem::status(path).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    EXPECT_EQ(perms & std::filesystem::perms::others_write, std::filesystem::perms::none);
}

TEST(FilesPosix, AFailedWriteCarriesTheSystemError) {
    // /dev/full opens normally and refuses each write with ENOSPC, so the error has to come from
    // write_some().
    auto file = os::open_for_append("/dev/full");
    ASSERT_TRUE(file.ok()) << os::describe(file.error());
    const char text[] = "x";
    auto written = file.value().write_some(std::as_bytes(std::span(text, 1)));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(os::describe(written.error()), "No space left on device (os error 28)");
}

std::string passwd_home() {
    const passwd* entry = ::getpwuid(::getuid());
    // Copied into a string at once, because a later getpwuid() call may overwrite the entry. A
    // user without an entry gives "".
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

struct DataDirCase {
    const char* name;
    // nullopt means the variable is unset, "" that it is set but empty. Both must lead to the next
    // source.
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::string expected;  // "<passwd>" stands for the password database's home directory
};

TEST(FilesPosix, LocalAppDataDirFollowsXdgThenHomeThenThePasswordDatabase) {
    const DataDirCase cases[] = {
        {"xdg set", "/xdg/data", "/home/u", "/xdg/data"},
        {"xdg with trailing slash", "/xdg/data/", "/home/u", "/xdg/data/"},
        {"xdg unset", std::nullopt, "/home/u", "/home/u/.local/share"},
        {"xdg empty", "", "/home/u", "/home/u/.local/share"},
        {"xdg relative is ignored", "relative/data", "/home/u", "/home/u/.local/share"},
        {"home unset", std::nullopt, std::nullopt, "<passwd>/.local/share"},
        {"home empty", std::nullopt, "", "<passwd>/.local/share"},
    };
    for (const auto& c : cases) {
        // Both variables are set up anew for each case, so neither the caller's environment nor
        // the previous case decides the result.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        ScopedEnv home("HOME", c.home);
        std::string expected = c.expected;
        // A prefix test; 8 is the length of "<passwd>". With a home of /home/u the expected path
        // becomes /home/u/.local/share.
        if (expected.rfind("<passwd>", 0) == 0) {
            expected = passwd_home() + expected.substr(8);
        }
        auto dir = os::local_app_data_dir();
        ASSERT_TRUE(dir.ok()) << c.name << ": " << os::describe(dir.error());
        // Paths compare element by element, and a trailing slash counts as an empty last element,
        // so "/xdg/data/" must come back with its slash.
        EXPECT_EQ(dir.value(), std::filesystem::path(expected)) << c.name;
    }
}

}  // namespace
