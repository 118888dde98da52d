// The log line layout on arbitrary targets, messages and times, against a second layout built
// here from the C library's calendar (gmtime_r) and printf.
//
// Input: byte 0 picks the level, bytes 1-8 the second (little-endian, reduced to the seconds from
// 1970 to the end of the system clock's range: nanoseconds in 64 bits reach April 2262) and bytes
// 9-12 the fraction of the second, byte 13 the target's length; then the target, then the message
// (the rest). Missing bytes read as zero.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <source_location>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "logging/line_layout.hpp"
#include "logging/log.hpp"

namespace {

using corvessa::LogLevel;
using corvessa::fuzz::require;

constexpr LogLevel LEVELS[] = {LogLevel::error, LogLevel::warn, LogLevel::info, LogLevel::debug,
                               LogLevel::trace};
constexpr std::string_view LEVEL_NAMES[] = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
// The last whole second that the system clock's nanosecond count holds with any fraction added.
// Times before 1970 are left out: no clock of a running machine reads them, and within a day of
// the clock's earliest time point (in 1677) the calendar split itself leaves the range.
constexpr std::int64_t MAX_SECONDS = 9'223'372'035;
constexpr std::int64_t MIN_SECONDS = 0;

// Reads the input front to back; past its end every byte is zero.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint64_t number(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(byte()) << (8 * i);
        }
        return value;
    }
    std::string_view text(std::size_t length) {
        length = std::min(length, size_ - offset_);
        const std::string_view out(reinterpret_cast<const char*>(data_) + offset_, length);
        offset_ += length;
        return out;
    }
    std::string_view rest() { return text(size_ - offset_); }

  private:
    std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// "[YYYY-MM-DD][HH:MM:SS]" from the C library's UTC calendar.
std::string expected_stamp(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    require(gmtime_r(&when, &parts) != nullptr, "gmtime_r reads every second of years 1970-2262");
    char stamp[32];
    const int length =
        std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return std::string(stamp, static_cast<std::size_t>(length));
}

void check_line(LogLevel level, std::string_view level_name, std::string_view target,
                std::string_view message, std::int64_t seconds, std::int64_t nanoseconds) {
    const auto time = std::chrono::system_clock::time_point{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds{seconds} + std::chrono::nanoseconds{nanoseconds})};
    const corvessa::LogRecord record{level, target, message, std::source_location::current()};

    std::string line;
    try {
        line = corvessa::format_line(record, time);
    } catch (...) {
        require(false, "format_line never throws", message);
    }

    std::string expected = expected_stamp(seconds);
    expected.append("[").append(target).append("][").append(level_name).append("] ");
    expected.append(message).append("\n");
    require(line == expected, "the line is [date][time][target][LEVEL] message LF", line);
    require(line.size() ==
                1 + 10 + 2 + 8 + 2 + target.size() + 2 + level_name.size() + 2 + message.size() + 1,
            "the line's length", line);

    std::string dump;
    try {
        dump = corvessa::dump_record(record);
    } catch (...) {
        require(false, "dump_record never throws", message);
    }
    for (char c : dump) {
        const auto byte = static_cast<unsigned char>(c);
        require(byte >= 0x20 && byte != 0x7f, "the record's dump escapes every control character",
                dump);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The oracle itself, on the line the supervisor writes after a restart.
    const std::string example =
        expected_stamp(1741944413) + "[app_lib][INFO] backend restarted successfully\n";
    require(example == "[2025-03-14][09:26:53][app_lib][INFO] backend restarted successfully\n" &&
                example.size() == 69,
            "the second layout writes the known line");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader input(data, size);
    const std::size_t level_index = input.number(1) % std::size(LEVELS);
    const auto seconds =
        MIN_SECONDS +
        static_cast<std::int64_t>(input.number(8) %
                                  static_cast<std::uint64_t>(MAX_SECONDS - MIN_SECONDS + 1));
    const auto nanoseconds = static_cast<std::int64_t>(input.number(4) % 1'000'000'000);
    const std::string_view target = input.text(input.number(1));
    const std::string_view message = input.rest();

    check_line(LEVELS[level_index], LEVEL_NAMES[level_index], target, message, seconds,
               nanoseconds);
    // The same record at a fixed time: 14 March 2025, 09:26:53.999999999 UTC.
    check_line(LEVELS[level_index], LEVEL_NAMES[level_index], target, message, 1741944413,
               999'999'999);
    return 0;
}
