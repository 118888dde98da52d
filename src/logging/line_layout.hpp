#pragma once

#include <chrono>
#include <string>

#include "logging/log.hpp"

namespace corvessa {

// The line of a record: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" and LF, with the date
// and time of `time` in UTC. Built once per record and sent unchanged to every sink.
std::string format_line(const LogRecord& record, std::chrono::system_clock::time_point time);

// A diagnostic dump of the record for the failure report, e.g.
// LogRecord { level: Info, target: "app_lib", message: "...", file: "lib.cpp", line: 12 }.
// Texts are quoted, with quotes, backslashes and control characters escaped.
std::string dump_record(const LogRecord& record);

}  // namespace corvessa
