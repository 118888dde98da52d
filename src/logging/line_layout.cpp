/*
 * Turns a log record into text in two forms: the line that goes to the sinks, and a quoted dump
 * for the failure report. Both build one string by appending in order and share the digit
 * formatter, but they spell levels differently, and the line copies target and message as they are
 * while the dump escapes them. Nothing here keeps state between calls, so threads may format at
 * once without a lock.
 */
#include "logging/line_layout.hpp"

#include <cstdint>
#include <string_view>

namespace corvessa {

std::string_view display_name(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::error:
            return "ERROR";
        case LogLevel::warn:
            return "WARN";
        case LogLevel::info:
            return "INFO";
        case LogLevel::debug:
            return "DEBUG";
        case LogLevel::trace:
            return "TRACE";
    }
    return "UNKNOWN";
}

namespace {

// The level as the dump writes it: the enumerator's name, capitalised.
std::string_view dump_name(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::error:
            return "Error";
        case LogLevel::warn:
            return "Warn";
        case LogLevel::info:
            return "Info";
        case LogLevel::debug:
            return "Debug";
        case LogLevel::trace:
            return "Trace";
    }
    return "Unknown";
}

// Appends `value` zero-padded to `width` digits. Hand formatting: this runs for every delivered
// line, and a handful of digit stores is all it takes.
void append_digits(std::string& out, std::int64_t value, int width) {
    // Twenty digits hold the largest 64-bit unsigned value; the sign never enters this buffer.
    char digits[20];
    int count = 0;
    bool negative = value < 0;
    // Negating in unsigned arithmetic is defined for the most negative value too, where negating
    // the signed value would overflow.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits come out lowest first, and the loop runs once even for 0. So 7 at width 2 stores one
    // digit, gets one zero of padding and ends as 07.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The sign does not count towards the width: -5 at width 2 gives -05.
    if (negative) {
        out += '-';
    }
    for (int pad = count; pad < width; ++pad) {
        out += '0';
    }
    while (count > 0) {
        out += digits[--count];
    }
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The unsigned cast matters where char is signed: UTF-8 bytes from 0x80 up would
                // compare as negative and be escaped. Byte 0x1b becomes \x1b, high nibble first.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += HEX[static_cast<unsigned char>(c) >> 4];
                    out += HEX[static_cast<unsigned char>(c) & 0xf];
                } else {
                    out += c;  // UTF-8 passes through unchanged
                }
        }
    }
    out += '"';
}

}  // namespace

std::string format_line(const LogRecord& record, std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // system_clock counts UTC (Unix time), so the calendar split below needs no time zone.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    // The day was rounded down, so the remainder is never negative and stays under 24 hours, even
    // before 1970; fractions of a second are cut off.
    const hh_mm_ss clock_time{floor<seconds>(time - day)};
    const std::string_view level = display_name(record.level);

    std::string line;
    // The sizeof counts the template's brackets, digits and closing NUL, so for four-digit years
    // one reservation covers the whole line.
    line.reserve(sizeof "[YYYY-MM-DD][HH:MM:SS][][] \n" + record.target.size() + level.size() +
                 record.message.size());
    line += '[';
    append_digits(line, static_cast<int>(date.year()), 4);
    line += '-';
    append_digits(line, static_cast<unsigned>(date.month()), 2);
    line += '-';
    append_digits(line, static_cast<unsigned>(date.day()), 2);
    line += "][";
    append_digits(line, clock_time.hours().count(), 2);
    line += ':';
    append_digits(line, clock_time.minutes().count(), 2);
    line += ':';
    append_digits(line, clock_time.seconds().count(), 2);
    line += "][";
    line += record.target;
    line += "][";
    line += level;
    line += "] ";
    line += record.message;
    line += '\n';
    return line;
}

std::string dump_record(const LogRecord& record) {
    std::string out = "LogRecord { level: ";
    out += dump_name(record.level);
    out += ", target: ";
    append_quoted(out, record.target);
    out += ", message: ";
    append_quoted(out, record.message);
    out += ", file: ";
    append_quoted(out, record.location.file);
    out += ", line: ";
    append_digits(out, record.location.line, 1);
    out += " }";
    return out;
}

}  // namespace corvessa
