/*
 * Pins down the two texts made from a log record: format_line gives the line written to the log,
 * and dump_record gives a one-line description with every field. The time is passed to format_line
 * beside the record, so the tests use fixed instants and compare whole strings. The two treat text
 * in opposite ways: the log line prints the message raw, while the dump escapes quotes,
 * backslashes and control characters. The time zone test changes TZ for the whole process and sets
 * it to UTC0 when it ends.
 */
#include "logging/line_layout.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "log_test_support.hpp"

namespace corvessa {
namespace {

using namespace std::chrono;
using testing::example_record;
using testing::example_time;

// The 69 bytes are 12 for the date, 10 for the time, 9 for the target, 6 for the level, a space,
// 30 for the message and the line break.
TEST(LineLayout, TheRestartRecordBecomesTheDocumentedSixtyNineByteLine) {
    const std::string line = format_line(example_record(), example_time());
    EXPECT_EQ(line, "[2025-03-14][09:26:53][app_lib][INFO] backend restarted successfully\n");
    EXPECT_EQ(line.size(), 69u);
}

// Changing TZ alone may not reach the C library's stored zone; this makes it read the variable
// again, so call it after every change.
void reload_time_zone() {
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
}

// In this TZ form the sign is reversed: XYZ-14 is 14 hours ahead of UTC and ABC+12 is 12 behind.
// At 09:26:53 UTC on 14 March the ABC clock shows 21:26:53 on 13 March, so local time would change
// the date as well.
TEST(LineLayout, UsesUtcWhateverTheLocalTimeZone) {
    // Zones far from UTC on both sides, one of them on another calendar day at that instant;
    // written in the form both the C library here and the Windows runtime read.
    for (const char* zone : {"UTC0", "XYZ-14", "ABC+12", "IST-5:30"}) {
        testing::set_env("TZ", zone);
        reload_time_zone();
        EXPECT_EQ(format_line(example_record(), example_time()), testing::EXAMPLE_LINE) << zone;
    }
    // The earlier value of TZ is not restored: later tests in the same process run in UTC0.
    testing::set_env("TZ", "UTC0");
    reload_time_zone();
}

struct LayoutCase {
    const char* name;
    system_clock::time_point time;
    LogLevel level;
    const char* target;
    const char* message;
    const char* expected;
};

class LineLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LineLayoutCases, FormatsExactly) {
    const LayoutCase& c = GetParam();
    // A source location is part of the record, but no expected line contains it: format_line
    // leaves file and line number out.
    const LogRecord record{c.level, c.target, c.message, std::source_location::current()};
    EXPECT_EQ(format_line(record, c.time), c.expected);
}

// Midnight UTC at the start of the year, so taking one second off crosses second, day, month and
// year at once.
const sys_days NEW_YEAR_2000 = sys_days{year{2000} / January / 1};

// The padding case ends in 6 s and 999 ms and must print 06, where rounding would give 07. An
// empty message still leaves the space after the level, so that line ends in a space and a line
// break.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineLayoutCases,
    ::testing::Values(
        // Every piece zero-padded; a fraction of a second is cut, never rounded.
        LayoutCase{"padding", sys_days{year{2001} / February / 3} + 4h + 5min + 6s + 999ms,
                   LogLevel::warn, "app_lib", "probe failed",
                   "[2001-02-03][04:05:06][app_lib][WARN] probe failed\n"},
        LayoutCase{"last_second_of_a_year", NEW_YEAR_2000 - 1s, LogLevel::error, "app_lib", "x",
                   "[1999-12-31][23:59:59][app_lib][ERROR] x\n"},
        LayoutCase{"leap_day", sys_days{year{2024} / February / 29} + 12h, LogLevel::debug, "t",
                   "m", "[2024-02-29][12:00:00][t][DEBUG] m\n"},
        LayoutCase{"epoch", system_clock::time_point{}, LogLevel::trace, "t", "m",
                   "[1970-01-01][00:00:00][t][TRACE] m\n"},
        // A platform target is printed as it is; the message is neither escaped nor trimmed,
        // and its line breaks continue without a prefix.
        LayoutCase{
            "platform_target_multiline", NEW_YEAR_2000, LogLevel::info, "WebKit::Network",
            "  first\nsecond \"quoted\"\t\\ ",
            "[2000-01-01][00:00:00][WebKit::Network][INFO]   first\nsecond \"quoted\"\t\\ \n"},
        LayoutCase{"empty_message", NEW_YEAR_2000, LogLevel::info, "app_lib", "",
                   "[2000-01-01][00:00:00][app_lib][INFO] \n"},
        LayoutCase{"utf8", NEW_YEAR_2000, LogLevel::info, "app_lib", "redémarré ✓",
                   "[2000-01-01][00:00:00][app_lib][INFO] redémarré ✓\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RecordDump, NamesEveryFieldAndEscapesTheTexts) {
    // Kept in a variable so that the record and the expected text share one file name and line
    // number; a second call to current() would give another line.
    const auto where = std::source_location::current();
    const LogRecord record{LogLevel::warn, "app\"lib", "two\nlines\t\\ \x01 é", where};
    // The line break, tab, quote and backslash become two-character escapes and the byte 1 becomes
    // \x01, while the accented letter stays as it is. The dump therefore stays on one line.
    EXPECT_EQ(dump_record(record),
              std::string("LogRecord { level: Warn, target: \"app\\\"lib\", message: "
                          "\"two\\nlines\\t\\\\ \\x01 é\", file: \"") +
                  where.file_name() + "\", line: " + std::to_string(where.line()) + " }");
}

TEST(RecordDump, LevelNames) {
    const struct {
        LogLevel level;
        const char* display;
        const char* dumped;
    } cases[] = {{LogLevel::error, "ERROR", "Error"},
                 {LogLevel::warn, "WARN", "Warn"},
                 {LogLevel::info, "INFO", "Info"},
                 {LogLevel::debug, "DEBUG", "Debug"},
                 {LogLevel::trace, "TRACE", "Trace"}};
    for (const auto& c : cases) {
        EXPECT_EQ(display_name(c.level), c.display);
        const LogRecord record{c.level, "t", "m", std::source_location::current()};
        // rfind from position 0 only tests the start of the text. The comma after the name makes
        // the match exact, so a longer name with the same beginning would fail.
        EXPECT_EQ(dump_record(record).rfind(std::string("LogRecord { level: ") + c.dumped + ",", 0),
                  0u)
            << c.dumped;
    }
}

}  // namespace
}  // namespace corvessa
