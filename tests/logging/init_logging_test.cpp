/*
 * Checks what start-up does to the disk before a line is logged: it builds the log path, creates
 * missing folders, opens the file and replaces one that has reached 40,000 bytes. Each test works
 * in its own temporary folder and calls open_log_file_sink directly, so no process-wide logger is
 * installed and the cases don't affect each other. The failure cases first spoil the folder or arm
 * a fault in a FaultyOps object, then open the sink and expect the error code back in the result.
 */
#include "logging/init_logging.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "log_test_support.hpp"

namespace corvessa {
namespace {

using testing::EXAMPLE_LINE;
using testing::example_record;
using testing::FaultyOps;
using testing::line_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Only the path is computed: the folder named here need not exist.
TEST(InitLogging, TheLogFileLivesUnderTheIdentifierInLogs) {
    EXPECT_EQ(log_file_path("/home/u/.local/share", "com.corvessa.app", "corvessa"),
              std::filesystem::path("/home/u/.local/share/com.corvessa.app/logs/corvessa.log"));
}

TEST(InitLogging, FirstStartCreatesTheDirectoryWithItsParentsAndANewEmptyFile) {
    TempDir dir;
    // Neither "missing" nor "share" exists yet, so the sink has to create four levels of folders,
    // down to "logs".
    const auto base = dir.path() / "missing" / "share";
    auto sink = open_log_file_sink(base, "com.corvessa.app", "corvessa");
    ASSERT_TRUE(sink.ok()) << os::describe(sink.error());
    const auto path = base / "com.corvessa.app" / "logs" / "corvessa.log";
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
    EXPECT_EQ(read_file(path), "");

    sink.value()->write(example_record(), EXAMPLE_LINE);
    // The sink is still alive when the file is read, so the line must have reached the file by the
    // end of write, not at destruction.
    EXPECT_EQ(read_file(path), EXAMPLE_LINE);
}

// Start-up on an existing file: below the limit it is kept, at the limit it is replaced before
// any line is written.
TEST(InitLogging, AnExistingFileIsKeptBelowTheLimitAndReplacedFromIt) {
    // The sizes sit on both sides of the limit: 39,999 is the largest file that is kept and 40,000
    // the smallest that is replaced.
    const struct {
        std::size_t size;
        bool replaced;
    } cases[] = {{0, false}, {39'999, false}, {40'000, true}, {40'001, true}};
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = log_file_path(dir.path(), "com.corvessa.app", "corvessa");
        std::filesystem::create_directories(path.parent_path());
        const std::string old = line_of(c.size, "old");
        write_file(path, old);

        auto sink = open_log_file_sink(dir.path(), "com.corvessa.app", "corvessa");
        ASSERT_TRUE(sink.ok()) << c.size;
        EXPECT_EQ(read_file(path), c.replaced ? "" : old) << c.size;
        // The sink's size starts from the bytes already in the file, so 39,999 old bytes count
        // towards the limit; after a replacement it starts at 0.
        EXPECT_EQ(sink.value()->size(), c.replaced ? 0u : c.size);
    }
}

// One way for start-up to fail. The preparation is a plain function pointer, so the lambdas in the
// table can't capture anything and get all they need through their two parameters.
struct InitFailure {
    const char* name;
    // Prepares the application-data folder `base` (inside a temp dir) so that start-up fails.
    void (*prepare)(const std::filesystem::path& base, FaultyOps& ops);
    // Compared only outside Windows, where the codes differ.
    int expected_code;
};

class InitLoggingFailures : public ::testing::TestWithParam<InitFailure> {};

TEST_P(InitLoggingFailures, ReturnTheSystemError) {
    const InitFailure& c = GetParam();
    TempDir dir;
    const auto base = dir.path() / "share";
    auto ops = std::make_shared<FaultyOps>();
    // Must run before the sink is opened, since the damage has to be in place when start-up looks
    // at the folder. `base` itself does not exist yet; each preparation creates what it needs.
    c.prepare(base, *ops);
    auto sink = open_log_file_sink(base, "com.corvessa.app", "corvessa", ops);
    ASSERT_FALSE(sink.ok());
#ifdef _WIN32
    EXPECT_NE(sink.error().code, 0) << os::describe(sink.error());  // codes of another family
#else
    EXPECT_EQ(sink.error().code, c.expected_code) << os::describe(sink.error());
#endif
}

// Lets the cases that fail later get past folder creation, so that the armed fault is the one
// reported.
void make_logs_dir(const std::filesystem::path& base) {
    std::filesystem::create_directories(base / "com.corvessa.app" / "logs");
}

INSTANTIATE_TEST_SUITE_P(
    Start, InitLoggingFailures,
    ::testing::Values(
        // A file where a parent directory should be: the directory cannot be created, for
        // root too.
        InitFailure{"directory_not_creatable",
                    [](const std::filesystem::path& base, FaultyOps&) {
                        // `base` is the "share" folder of the temp dir, so this path is `base`
                        // itself, now a file.
                        write_file(base.parent_path() / "share", "not a directory");
                    },
                    ENOTDIR},
        InitFailure{"file_not_openable",
                    [](const std::filesystem::path& base, FaultyOps&) {
                        // A directory takes the log file's own name, so its parents are fine and
                        // only opening it fails.
                        std::filesystem::create_directories(base / "com.corvessa.app" / "logs" /
                                                            "corvessa.log");
                    },
                    EISDIR},
        InitFailure{"length_unreadable",
                    [](const std::filesystem::path& base, FaultyOps& ops) {
                        make_logs_dir(base);
                        ops.fail_lengths = 1;
                    },
                    5},
        InitFailure{"full_file_not_deletable",
                    [](const std::filesystem::path& base, FaultyOps& ops) {
                        make_logs_dir(base);
                        // The file must reach the limit, because a shorter one is kept and the
                        // armed delete fault would never be met.
                        write_file(base / "com.corvessa.app" / "logs" / "corvessa.log",
                                   line_of(40'000));
                        ops.fail_deletes = 1;
                    },
                    32}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace corvessa
