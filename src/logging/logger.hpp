#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "logging/log.hpp"

namespace corvessa {

// A destination of finished lines. Each sink serialises its own writes under a lock of its own,
// so a line is never split or mixed with another; write never throws.
class LogSink {
  public:
    virtual ~LogSink() = default;
    // `line` is the finished line, LF included; `record` is what it was built from.
    virtual void write(const LogRecord& record, std::string_view line) noexcept = 0;
};

// Where the logger reads the time; the system clock in the product, a fixed one in tests.
using LogClock = std::function<std::chrono::system_clock::time_point()>;

// The level check, the line layout and the sinks, in delivery order. Shared by every thread that
// logs: holds no lock of its own and is never changed after construction.
class Logger {
  public:
    // An empty clock means the system clock.
    explicit Logger(std::vector<std::unique_ptr<LogSink>> sinks, LogClock clock = {},
                    LogLevel max_level = LOG_MAX_LEVEL);

    // Drops a record more verbose than the maximum level before the clock is read; otherwise
    // builds the line once and hands it to each sink in order. Never throws.
    void log(const LogRecord& record) const noexcept;

    LogLevel max_level() const noexcept { return max_level_; }

  private:
    std::vector<std::unique_ptr<LogSink>> sinks_;
    LogClock clock_;
    LogLevel max_level_;
};

// Makes `logger` the process-wide logger behind the facade and raises the process-wide maximum
// level to the logger's. Succeeds once per process; later calls return false and change nothing.
// The logger is never destroyed: threads may log until the very end of the process.
bool install_logger(std::unique_ptr<Logger> logger) noexcept;

// Whether the process-wide logger is in place.
bool logger_installed() noexcept;

}  // namespace corvessa
