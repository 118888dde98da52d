// The log file beside other Windows programs: a program that holds the full log file open without
// sharing deletion keeps it from being replaced, and no line is lost meanwhile.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "logging/log_file_sink.hpp"
#include "windows_test_support.hpp"

namespace {

using windows_test::Handle;
using windows_test::TempDir;

std::string line_for(const std::string& message) {
    return "[2025-03-14][09:26:53][app_lib][INFO] " + message + "\n";
}

TEST(Win32LogFile, AHolderWithoutDeleteSharingKeepsLinesPendingUntilItCloses) {
    TempDir dir;
    const auto path = dir.path() / "corvessa.log";
    const std::string old_content(39990, 'x');
    windows_test::write_file(path, old_content);

    std::vector<std::string> reports;
    corvessa::LogFileSink sink(path, corvessa::platform_log_file_ops(),
                               [&](std::string_view report) { reports.emplace_back(report); });
    ASSERT_TRUE(sink.start().ok());

    // Another program reads the log while the sink has it open, and shares everything but
    // deletion.
    Handle holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());

    const std::vector<std::string> held_lines = {line_for("first line while held"),
                                                 line_for("second line while held")};
    std::size_t pending = 0;
    for (std::size_t i = 0; i < held_lines.size(); ++i) {
        const std::string message = "line " + std::to_string(i);
        const corvessa::LogRecord record{corvessa::LogLevel::info, corvessa::APP_TARGET, message,
                                         std::source_location::current()};
        sink.write(record, held_lines[i]);
        pending += held_lines[i].size();
        ASSERT_EQ(reports.size(), i + 1);
        EXPECT_EQ(reports[i].rfind("Error performing logging.\n\tattempted to log: " +
                                       held_lines[i] + "\trecord: ",
                                   0),
                  0u)
            << reports[i];
        EXPECT_TRUE(reports[i].ends_with("(os error 32)")) << reports[i];
        EXPECT_EQ(sink.pending_bytes(), pending);
    }
    EXPECT_EQ(windows_test::read_file(path), old_content);

    holder.reset();
    const std::string last_line = line_for("after the holder closed");
    sink.write(corvessa::LogRecord{corvessa::LogLevel::info, corvessa::APP_TARGET, "after",
                                   std::source_location::current()},
               last_line);
    EXPECT_EQ(reports.size(), held_lines.size());
    EXPECT_EQ(sink.pending_bytes(), 0u);
    EXPECT_EQ(windows_test::read_file(path), held_lines[0] + held_lines[1] + last_line);
}

}  // namespace
