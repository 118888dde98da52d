/*
 * Checks what happens to a record between Logger::log() and the sinks. The level is tested first,
 * the clock is read once for a record that passes, and the resulting line is then handed unchanged
 * to each sink. Most setups use capture sinks and a fixed clock, so the expected lines can be
 * written out in full. Ownership of the sinks moves into the logger, and the tests look at them
 * through raw pointers taken beforehand.
 */
#include "logging/logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "log_test_support.hpp"
#include "logging/log_file_sink.hpp"
#include "logging/stdout_sink.hpp"

namespace corvessa {
namespace {

using testing::CaptureSink;
using testing::EXAMPLE_LINE;
using testing::example_time;

// A logger over two capture sinks and a fixed clock that counts its readings.
struct CountingLogger {
    std::atomic<int> clock_reads{0};
    // Borrowed views of sinks that `logger` owns: valid only while `logger` lives.
    CaptureSink* first = nullptr;
    CaptureSink* second = nullptr;
    std::unique_ptr<Logger> logger;

    CountingLogger() {
        auto a = std::make_unique<CaptureSink>();
        auto b = std::make_unique<CaptureSink>();
        // Must come before the moves below, which leave `a` and `b` null.
        first = a.get();
        second = b.get();
        std::vector<std::unique_ptr<LogSink>> sinks;
        sinks.push_back(std::move(a));
        sinks.push_back(std::move(b));
        // The clock captures `this`, so the object has to stay where it was built; the atomic
        // member already rules out copying and moving it.
        logger = std::make_unique<Logger>(std::move(sinks), [this] {
            ++clock_reads;
            return example_time();
        });
    }
};

TEST(Logger, DeliversErrorWarnAndInfoAsTheSameLineToEverySink) {
    CountingLogger t;
    for (LogLevel level : {LogLevel::error, LogLevel::warn, LogLevel::info}) {
        t.logger->log(LogRecord{level, APP_TARGET, "m", std::source_location::current()});
    }
    const std::vector<std::string> expected = {"[2025-03-14][09:26:53][app_lib][ERROR] m\n",
                                               "[2025-03-14][09:26:53][app_lib][WARN] m\n",
                                               "[2025-03-14][09:26:53][app_lib][INFO] m\n"};
    EXPECT_EQ(t.first->lines(), expected);
    EXPECT_EQ(t.second->lines(), expected);
    EXPECT_EQ(t.clock_reads, 3) << "one clock reading per delivered line";
}

TEST(Logger, DropsDebugAndTraceBeforeReadingTheClock) {
    CountingLogger t;
    for (LogLevel level : {LogLevel::debug, LogLevel::trace}) {
        // Level alone decides: the target seen in the lines above and two others are dropped
        // alike, so six records leave the count at 0.
        for (const char* target : {"app_lib", "WebKit", "GLib-GIO"}) {
            t.logger->log(LogRecord{level, target, "m", std::source_location::current()});
        }
    }
    EXPECT_EQ(t.clock_reads, 0);
    EXPECT_TRUE(t.first->lines().empty());
    EXPECT_TRUE(t.second->lines().empty());
}

TEST(Logger, AClockThatThrowsLosesTheRecordAndNothingElse) {
    auto sink = std::make_unique<CaptureSink>();
    CaptureSink* seen = sink.get();
    std::vector<std::unique_ptr<LogSink>> sinks;
    sinks.push_back(std::move(sink));
    // Captured by reference, so a single logger first fails and then recovers. The first record is
    // lost and the second yields the one expected line.
    bool fail = true;
    Logger logger(std::move(sinks), [&fail] {
        if (fail) {
            throw std::runtime_error("no clock");
        }
        return example_time();
    });
    logger.log(testing::example_record());  // must not throw
    fail = false;
    logger.log(testing::example_record());
    EXPECT_EQ(seen->lines(), std::vector<std::string>{EXAMPLE_LINE});
}

#ifndef _WIN32
// The product's pair of sinks, stdout first, then the file: the documented line reaches both
// byte for byte.
TEST(Logger, TheExampleLineReachesStandardOutputAndTheFileUnchanged) {
    testing::TempDir dir;
    testing::DrainedPipe out;
    const auto path = dir.path() / "corvessa.log";
    auto file_sink = std::make_unique<LogFileSink>(path);
    // Started while `file_sink` still owns the sink; the move below leaves it null.
    ASSERT_TRUE(file_sink->start().ok());
    std::vector<std::unique_ptr<LogSink>> sinks;
    sinks.push_back(std::make_unique<StdoutSink>(out.write_fd()));
    sinks.push_back(std::move(file_sink));
    Logger logger(std::move(sinks), [] { return example_time(); });

    logger.log(testing::example_record());

    EXPECT_EQ(out.finish(), EXAMPLE_LINE);
    // The logger is still alive here, so the line has to be in the file without help from the
    // sink's destructor.
    EXPECT_EQ(testing::read_file(path), EXAMPLE_LINE);
    EXPECT_EQ(EXAMPLE_LINE.size(), 69u);
}

#endif  // !_WIN32

}  // namespace
}  // namespace corvessa
