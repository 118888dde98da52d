#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace corvessa {

// From least to most verbose.
enum class LogLevel { error = 1, warn, info, debug, trace };

// Records more verbose than this are dropped before a line is built or the clock is read.
inline constexpr LogLevel LOG_MAX_LEVEL = LogLevel::info;

// The target of every record of the program's own code.
inline constexpr std::string_view APP_TARGET = "app_lib";

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view display_name(LogLevel level) noexcept;

// Where a record was written: the caller's file and line. The file is empty and the line 0 when
// the writer did not say (platform messages without a place).
struct SourcePlace {
    std::string_view file;
    std::uint_least32_t line = 0;

    constexpr SourcePlace(std::string_view file_, std::uint_least32_t line_) noexcept
        : file(file_), line(line_) {}
    // Implicit: a source location is a place.
    constexpr SourcePlace(std::source_location where) noexcept  // NOLINT
        : file(where.file_name()), line(where.line()) {}
};

// One record on its way to the sinks. Borrows its texts from the caller for the duration of the
// call that logs it.
struct LogRecord {
    LogLevel level;
    std::string_view target;
    std::string_view message;
    SourcePlace location;  // carried, never printed
};

// The logging facade: callable from any thread, never reports a failure to its caller. Records
// written before the logger is installed are discarded; a record more verbose than the installed
// maximum level costs one comparison.
void log(LogLevel level, std::string_view target, std::string_view message,
         std::source_location location = std::source_location::current()) noexcept;
// The same, for records whose place the caller passes on (the supervisor's, the platform's).
void log(LogLevel level, std::string_view target, std::string_view message,
         SourcePlace place) noexcept;

}  // namespace corvessa
