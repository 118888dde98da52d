#include "logging/log_file_sink.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.hpp"
#include "os/descriptor_write.hpp"

namespace corvessa {
namespace {

using testing::example_record;
using testing::FaultyOps;
using testing::line_of;
using testing::read_file;
using testing::Reports;
using testing::TempDir;
using testing::write_file;

// A sink on <temp>/corvessa.log over FaultyOps, with its reports collected.
struct SinkFixture {
    TempDir dir;
    std::filesystem::path path = dir.path() / "corvessa.log";
    std::shared_ptr<FaultyOps> ops = std::make_shared<FaultyOps>();
    Reports reports;
    std::unique_ptr<LogFileSink> sink;

    explicit SinkFixture(std::optional<std::string> initial_content = std::string()) {
        if (initial_content) {
            write_file(path, *initial_content);
        }
        sink = std::make_unique<LogFileSink>(path, ops, reports.reporter());
    }

    void write(const std::string& line) { sink->write(example_record(), line); }
};

// --- the size limit -------------------------------------------------------------------------

struct Step {
    std::size_t line_length;
    bool replaces;  // the file is deleted and the new one begins with this line
};

struct LimitCase {
    const char* name;
    std::optional<std::size_t> initial_size;  // none: no file yet
    bool replaced_at_start;
    std::vector<Step> steps;
};

class LogFileLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LogFileLimit, ReplacesTheFileExactlyWhenTheNextLineWouldPassTheLimit) {
    const LimitCase& c = GetParam();
    std::optional<std::string> initial;
    if (c.initial_size) {
        initial = line_of(*c.initial_size, "old");
    }
    SinkFixture f(initial);
    ASSERT_TRUE(f.sink->start().ok());

    std::string expected = c.replaced_at_start ? "" : initial.value_or("");
    int deletions = c.replaced_at_start ? 1 : 0;
    EXPECT_EQ(read_file(f.path), expected) << "after start";
    EXPECT_EQ(f.ops->deletions, deletions) << "after start";

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const std::string line = line_of(c.steps[i].line_length, "line " + std::to_string(i));
        f.write(line);
        if (c.steps[i].replaces) {
            expected.clear();
            ++deletions;
        }
        expected += line;
        ASSERT_EQ(read_file(f.path), expected) << "after line " << i;
        EXPECT_EQ(f.sink->size(), expected.size()) << "after line " << i;
        EXPECT_EQ(f.ops->deletions, deletions) << "after line " << i;
    }
    EXPECT_TRUE(f.reports.all().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, LogFileLimit,
    ::testing::Values(
        LimitCase{"file_of_39999_bytes_is_kept_until_a_line_would_pass_the_limit",
                  39'999,
                  false,
                  {{69, true}, {69, false}}},
        LimitCase{"file_of_40000_bytes_is_replaced_at_start", 40'000, true, {{69, false}}},
        LimitCase{"file_over_the_limit_is_replaced_at_start", 52'000, true, {{69, false}}},
        LimitCase{"line_reaching_exactly_40000_is_appended_and_the_next_replaces",
                  39'931,
                  false,
                  {{69, false}, {2, true}}},
        LimitCase{"oversized_line_into_an_empty_file_is_written_whole",
                  0,
                  false,
                  {{45'000, false}, {2, true}, {69, false}}},
        LimitCase{"first_line_of_a_new_file_may_fill_it_exactly",
                  std::nullopt,
                  false,
                  {{40'000, false}, {69, true}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The file is deleted from outside while the sink runs: lines go to the unlinked file through the
// open handle until the next replacement, which finds nothing to delete and starts a new file.
TEST(LogFileSink, AFileRemovedWhileRunningComesBackAtTheNextReplacement) {
    SinkFixture f;
    ASSERT_TRUE(f.sink->start().ok());
    f.write(line_of(1000, "before"));
    std::filesystem::remove(f.path);

    for (int i = 0; i < 3; ++i) {
        f.write(line_of(10'000, "lost"));
#ifndef _WIN32
        // On Windows the name stays, "delete pending", until the sink's handle closes.
        EXPECT_FALSE(std::filesystem::exists(f.path));
#endif
    }
    EXPECT_EQ(f.sink->size(), 31'000u);

    const std::string line = line_of(10'000, "new file");
    f.write(line);
    EXPECT_EQ(read_file(f.path), line);
    EXPECT_EQ(f.ops->deletions, 0) << "there was no file to delete";
    EXPECT_TRUE(f.reports.all().empty());
}

// The log directory vanished: reopening fails and the lines wait; only init creates directories.
TEST(LogFileSink, AMissingDirectoryKeepsLinesPendingUntilItIsBack) {
    TempDir dir;
    const auto logs = dir.path() / "logs";
    Reports reports;
    LogFileSink sink(logs / "corvessa.log", platform_log_file_ops(), reports.reporter());

    const std::string first = line_of(100, "first");
    sink.write(example_record(), first);
    EXPECT_FALSE(std::filesystem::exists(logs));
    ASSERT_EQ(reports.all().size(), 1u);
    EXPECT_NE(reports.all()[0].find("\n\tlogging error: "), std::string::npos);

    std::filesystem::create_directory(logs);
    const std::string second = line_of(100, "second");
    sink.write(example_record(), second);
    EXPECT_EQ(read_file(logs / "corvessa.log"), first + second);
}

// --- failures and recovery ------------------------------------------------------------------

struct FaultCase {
    const char* name;
    std::size_t initial_size;
    bool started;  // start() ran before the faults began
    void (*inject)(FaultyOps&);
    int failing_records;
    const char* error_text;
    bool replaced;  // the lines end up in a new file
};

class LogFileFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LogFileFaults, PendingLinesAreWrittenInOrderAheadOfTheFirstLineThatSucceeds) {
    const FaultCase& c = GetParam();
    const std::string initial = line_of(c.initial_size, "old");
    SinkFixture f(initial);
    if (c.started) {
        ASSERT_TRUE(f.sink->start().ok());
    }
    c.inject(*f.ops);

    std::string lines;
    for (int i = 0; i < c.failing_records; ++i) {
        const std::string line = line_of(40 + i, "pending " + std::to_string(i));
        f.write(line);
        lines += line;
        const auto reports = f.reports.all();
        ASSERT_EQ(reports.size(), static_cast<std::size_t>(i + 1)) << "one report per failure";
        const std::string tail = std::string("\n\tlogging error: ") + c.error_text;
        EXPECT_EQ(reports.back().substr(reports.back().size() - tail.size()), tail);
        EXPECT_EQ(f.sink->pending_bytes(), lines.size());
    }
    const std::string last = line_of(69, "recovered");
    f.write(last);
    lines += last;

    EXPECT_EQ(f.reports.all().size(), static_cast<std::size_t>(c.failing_records));
    EXPECT_EQ(read_file(f.path), (c.replaced ? "" : initial) + lines);
    EXPECT_EQ(f.sink->pending_bytes(), 0u);
    EXPECT_EQ(f.sink->size(), read_file(f.path).size());
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, LogFileFaults,
    ::testing::Values(FaultCase{"writes_fail", 500, true, [](FaultyOps& o) { o.fail_writes = 3; },
                                3, "No space left on device (os error 28)", false},
                      FaultCase{"writes_take_nothing", 500, true,
                                [](FaultyOps& o) { o.zero_writes = 2; }, 2,
                                "the log file took none of the bytes written to it", false},
                      FaultCase{"opens_fail", 500, false, [](FaultyOps& o) { o.fail_opens = 2; }, 2,
                                "Permission denied (os error 13)", false},
                      FaultCase{"lengths_fail", 500, false,
                                [](FaultyOps& o) { o.fail_lengths = 2; }, 2,
                                "Input/output error (os error 5)", false},
                      // The full file is held open elsewhere without delete sharing: every record
                      // reports, and the new file begins with all the lines that waited.
                      FaultCase{"deletion_of_the_full_file_fails", 39'990, true,
                                [](FaultyOps& o) { o.fail_deletes = 3; }, 3,
                                "The file is being used by another process (os error 32)", true},
                      FaultCase{"reopening_after_the_deletion_fails", 39'990, true,
                                [](FaultyOps& o) { o.fail_opens = 2; }, 2,
                                "Permission denied (os error 13)", true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LogFileSink, PartialWritesAreContinuedUntilTheWholeLineIsIn) {
    SinkFixture f;
    ASSERT_TRUE(f.sink->start().ok());
    f.ops->max_write = 7;
    const std::string a = line_of(100, "a");
    const std::string b = line_of(33, "b");
    f.write(a);
    f.write(b);
    EXPECT_EQ(read_file(f.path), a + b);
    EXPECT_EQ(f.ops->write_calls, 15 + 5);
    EXPECT_TRUE(f.reports.all().empty());
}

// A write that fails halfway through a line: the part in the file is not written again, the rest
// follows before the next line.
TEST(LogFileSink, AWriteFailingHalfwayNeitherLosesNorRepeatsBytes) {
    SinkFixture f(line_of(100, "old"));
    ASSERT_TRUE(f.sink->start().ok());
    f.ops->max_write = 10;
    f.ops->writes_let_through = 1;
    f.ops->fail_writes = 1;
    const std::string a = line_of(50, "a");
    f.write(a);
    EXPECT_EQ(f.reports.all().size(), 1u);
    EXPECT_EQ(f.sink->pending_bytes(), 40u);

    f.ops->max_write = SIZE_MAX;
    const std::string b = line_of(50, "b");
    f.write(b);
    EXPECT_EQ(read_file(f.path), line_of(100, "old") + a + b);
    EXPECT_EQ(f.sink->size(), 200u);
}

// When the torn line's file is replaced before the line is finished, the new file gets the whole
// line: a file never starts with a fragment.
TEST(LogFileSink, ALineTornByAFailedWriteIsWrittenWholeIntoTheNextFile) {
    SinkFixture f(line_of(39'950, "old"));
    ASSERT_TRUE(f.sink->start().ok());
    f.ops->max_write = 10;
    f.ops->writes_let_through = 1;
    f.ops->fail_writes = 1;
    const std::string a = line_of(30, "a");
    f.write(a);
    ASSERT_EQ(f.reports.all().size(), 1u);

    f.ops->max_write = SIZE_MAX;
    const std::string b = line_of(69, "b");
    f.write(b);
    EXPECT_EQ(f.ops->deletions, 1);
    EXPECT_EQ(read_file(f.path), a + b);
}

// The report's fixed layout: the line (which ends in its own LF), the record's dump and the
// error's text, with no line break at the end.
TEST(LogFileSink, FailureReportLayout) {
    SinkFixture f;
    ASSERT_TRUE(f.sink->start().ok());
    f.ops->fail_writes = 1;
    const auto where = std::source_location::current();
    f.sink->write(example_record(where), testing::EXAMPLE_LINE);

    EXPECT_EQ(f.reports.all(),
              std::vector<std::string>{
                  std::string("Error performing logging.\n"
                              "\tattempted to log: [2025-03-14][09:26:53][app_lib][INFO] backend "
                              "restarted successfully\n"
                              "\trecord: LogRecord { level: Info, target: \"app_lib\", message: "
                              "\"backend restarted successfully\", file: \"") +
                  where.file_name() + "\", line: " + std::to_string(where.line()) +
                  " }\n"
                  "\tlogging error: No space left on device (os error 28)"});
}

#ifndef _WIN32
// Without a reporter of its own, the sink writes the report to standard error.
TEST(LogFileSink, FailureReportGoesToStandardError) {
    TempDir dir;
    auto ops = std::make_shared<FaultyOps>();
    LogFileSink sink(dir.path() / "corvessa.log", ops);
    ASSERT_TRUE(sink.start().ok());
    ops->fail_writes = 1;
    const auto record = example_record();

    testing::RedirectedDescriptor stderr_capture(os::STDERR_DESCRIPTOR);
    sink.write(record, testing::EXAMPLE_LINE);
    EXPECT_EQ(stderr_capture.finish(), failure_report(testing::EXAMPLE_LINE, record,
                                                      os::Error{28, "No space left on device"}, 0));
}
#endif

// --- the bound on pending lines -------------------------------------------------------------

TEST(LogFileSink, WhileTheFileKeepsFailingTheOldestWholeLinesAreDropped) {
    SinkFixture f;
    ASSERT_TRUE(f.sink->start().ok());
    f.ops->fail_writes = 1'000'000;
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        lines.push_back(line_of(1000, "line " + std::to_string(i)));
        f.write(lines.back());
        EXPECT_LE(f.sink->pending_bytes(), PENDING_MAX_BYTES);
    }
    const auto reports = f.reports.all();
    ASSERT_EQ(reports.size(), 100u);
    // 40 lines of 1000 bytes fill the bound; from the 41st on, each pushes the oldest out.
    EXPECT_EQ(reports[39].find("dropped"), std::string::npos);
    const std::string note = "\n\tdropped: 1 earlier line";
    EXPECT_EQ(reports[40].substr(reports[40].size() - note.size()), note);
    EXPECT_EQ(reports[40].rfind("Error performing logging.\n\tattempted to log: line 40", 0), 0u);

    f.ops->fail_writes = 0;
    const std::string last = line_of(1000, "recovered");
    f.write(last);
    std::string expected;
    for (int i = 60; i < 100; ++i) {
        expected += lines[i];
    }
    EXPECT_EQ(read_file(f.path), expected + last);
}

TEST(LogFileSink, AnOversizedPendingLineIsKeptUntilANewerLineNeedsTheRoom) {
    SinkFixture f;
    ASSERT_TRUE(f.sink->start().ok());
    f.ops->fail_writes = 2;
    f.write(line_of(50'000, "huge"));
    EXPECT_EQ(f.sink->pending_bytes(), 50'000u) << "the newest line is always kept whole";
    const std::string small = line_of(100, "small");
    f.write(small);
    EXPECT_EQ(f.sink->pending_bytes(), 100u);
    const auto reports = f.reports.all();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].substr(reports[1].size() - 25), "\n\tdropped: 1 earlier line");

    const std::string last = line_of(69, "last");
    f.write(last);
    EXPECT_EQ(read_file(f.path), small + last);
}

// --- threads --------------------------------------------------------------------------------

// Several threads log at once, with a write failing now and then: every line reaches the file
// whole, once, in each thread's order, and the file never passes its limit.
TEST(LogFileSink, ConcurrentWritersNeverSplitMixOrLoseLines) {
    SinkFixture f;
    ASSERT_TRUE(f.sink->start().ok());
    f.ops->fail_every = 17;
    constexpr int THREADS = 4;
    constexpr int LINES = 1000;
    auto length_of = [](int t, int i) -> std::size_t { return 50 + (i * 131 + t * 977) % 2950; };
    // The threads start on a shared future, which waits on a mutex and a condition variable. This
    // test hung now and then when they started on std::latch, whose wait goes through libstdc++'s
    // atomic-wait machinery; that is the likely cause.
    std::promise<void> go;
    const std::shared_future<void> start_together = go.get_future().share();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&f, &length_of, start_together, t] {
            start_together.wait();
            for (int i = 0; i < LINES; ++i) {
                f.write(line_of(length_of(t, i),
                                "t " + std::to_string(t) + " i " + std::to_string(i) + " "));
            }
        });
    }
    go.set_value();
    for (auto& thread : threads) {
        thread.join();
    }
    // Anything still pending from a final failure goes out with one more line.
    f.ops->fail_every = 0;
    f.write(line_of(40, "end "));

    std::string all;
    for (const auto& chunk : f.ops->written) {
        all += chunk;
    }
    std::map<int, int> next;
    int count = 0;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        if (all.compare(start, 4, "end ") == 0) {
            start = end + 1;
            continue;
        }
        std::istringstream head(all.substr(start, 20));
        std::string w1, w2;
        int t = -1, i = -1;
        head >> w1 >> t >> w2 >> i;
        const std::string tag = "t " + std::to_string(t) + " i " + std::to_string(i) + " ";
        ASSERT_EQ(all.compare(start, tag.size(), tag), 0) << all.substr(start, 40);
        ASSERT_EQ(end + 1 - start, length_of(t, i));
        ASSERT_EQ(all.find_first_not_of('.', start + tag.size()), end) << "mixed line";
        EXPECT_EQ(next[t]++, i);
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, THREADS * LINES);
    EXPECT_LE(f.ops->longest_file, LOG_FILE_MAX_BYTES);
    EXPECT_LE(read_file(f.path).size(), LOG_FILE_MAX_BYTES);
    EXPECT_GT(f.ops->deletions, 0);
}

}  // namespace
}  // namespace corvessa
