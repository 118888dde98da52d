// The process-wide logger. Each test runs in a process of its own under CTest; the installing
// test is the only one here that succeeds in installing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "log_test_support.hpp"
#include "logging/init_logging.hpp"
#include "logging/log.hpp"
#include "os/descriptor_write.hpp"

namespace corvessa {
namespace {

using testing::read_file;
using testing::TempDir;

// Six records are logged here, one before installation, four after it and one after a refused
// second installation, and the files are read only at the end. Three lines must come through, so
// each missing line proves a record was dropped.
TEST(GlobalLogger, InitLoggingInstallsBothSinksOnceUnderTheLocalDataFolder) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // The path is spelled out by hand rather than taken from log_file_path, so a change in the
    // folder layout fails here.
    const auto path = dir.path() / "com.corvessa.app" / "logs" / "corvessa.log";
    testing::RedirectedDescriptor stdout_capture(os::STDOUT_DESCRIPTOR);

    // No logger is installed yet. The full match below leaves no room for this line, which shows
    // that early records are dropped and not kept for later.
    log(LogLevel::error, APP_TARGET, "before installation");
    ASSERT_TRUE(init_logging("com.corvessa.app", "corvessa").ok());

    log(LogLevel::info, APP_TARGET, "backend restarted successfully");
    log(LogLevel::debug, APP_TARGET, "debug is dropped");
    log(LogLevel::trace, "WebKit", "trace is dropped");
    log(LogLevel::warn, "GLib-GIO", "a platform warning");

    // A second installation fails and touches no file, not even a full one.
    TempDir other;
    const auto other_file = log_file_path(other.path(), "com.corvessa.app", "corvessa");
    std::filesystem::create_directories(other_file.parent_path());
    const std::string full(40'000, 'x');
    // At 40,000 bytes this file is at the size where a normal start replaces it, so finding it
    // unchanged shows that the refusal comes before the file is touched.
    testing::write_file(other_file, full);
    const auto again = init_logging_in(other.path(), "com.corvessa.app", "corvessa");
    EXPECT_FALSE(again.ok());
    log(LogLevel::info, APP_TARGET, "still the first logger");

    const std::string out = stdout_capture.finish();
    const std::string file = read_file(path);
    // Only the file is matched against the pattern; this equality carries the same check over to
    // standard output.
    EXPECT_EQ(out, file);
    // The real clock stamps these lines, so date and time are matched by shape alone. regex_match
    // must cover the whole text, so one extra line fails too.
    const std::regex expected(
        "\\[\\d{4}-\\d\\d-\\d\\d\\]\\[\\d\\d:\\d\\d:\\d\\d\\]\\[app_lib\\]\\[INFO\\] backend "
        "restarted successfully\n"
        "\\[\\d{4}-\\d\\d-\\d\\d\\]\\[\\d\\d:\\d\\d:\\d\\d\\]\\[GLib-GIO\\]\\[WARN\\] a platform "
        "warning\n"
        "\\[\\d{4}-\\d\\d-\\d\\d\\]\\[\\d\\d:\\d\\d:\\d\\d\\]\\[app_lib\\]\\[INFO\\] still the "
        "first logger\n");
    EXPECT_TRUE(std::regex_match(file, expected)) << file;
    EXPECT_EQ(read_file(other_file), full);
}

TEST(GlobalLogger, InitLoggingFailsWhenTheLogDirectoryCannotBeCreated) {
    TempDir dir;
    // A plain file stands where the data folder should be, so creating a folder below it fails
    // with ENOTDIR.
    testing::write_file(dir.path() / "file", "x");
    ::setenv("XDG_DATA_HOME", (dir.path() / "file").c_str(), 1);
    const auto result = init_logging("com.corvessa.app", "corvessa");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ENOTDIR);
}

}  // namespace
}  // namespace corvessa
