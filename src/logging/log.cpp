#include <atomic>
#include <chrono>
#include <string>
#include <utility>

#include "logging/line_layout.hpp"
#include "logging/log.hpp"
#include "logging/logger.hpp"

namespace corvessa {

namespace {

// The process-wide logger and its maximum level: the one piece of global state of the program.
// The level starts below every record (0), so everything logged before installation is dropped
// by the facade's one comparison.
std::atomic<int> g_max_level{0};
std::atomic<const Logger*> g_logger{nullptr};

}  // namespace

Logger::Logger(std::vector<std::unique_ptr<LogSink>> sinks, LogClock clock, LogLevel max_level)
    : sinks_(std::move(sinks)), clock_(std::move(clock)), max_level_(max_level) {
    if (!clock_) {
        clock_ = [] { return std::chrono::system_clock::now(); };
    }
}

void Logger::log(const LogRecord& record) const noexcept {
    if (record.level > max_level_) {
        return;
    }
    try {
        const std::string line = format_line(record, clock_());
        for (const auto& sink : sinks_) {
            sink->write(record, line);
        }
    } catch (...) {
        // Out of memory while building the line, or a clock that failed: the record is lost.
        // Logging never reports a failure to its caller.
    }
}

bool install_logger(std::unique_ptr<Logger> logger) noexcept {
    if (!logger) {
        return false;
    }
    const Logger* expected = nullptr;
    if (!g_logger.compare_exchange_strong(expected, logger.get(), std::memory_order_acq_rel)) {
        return false;
    }
    const int level = static_cast<int>(logger->max_level());
    // Deliberately never freed: a thread may log while the process exits, and must not find a
    // destroyed logger.
    (void)logger.release();
    g_max_level.store(level, std::memory_order_release);
    return true;
}

bool logger_installed() noexcept {
    return g_logger.load(std::memory_order_acquire) != nullptr;
}

void log(LogLevel level, std::string_view target, std::string_view message,
         std::source_location location) noexcept {
    log(level, target, message, SourcePlace(location));
}

void log(LogLevel level, std::string_view target, std::string_view message,
         SourcePlace place) noexcept {
    if (static_cast<int>(level) > g_max_level.load(std::memory_order_acquire)) {
        return;
    }
    // A level above 0 is stored only after the logger, so the logger is there.
    const Logger* logger = g_logger.load(std::memory_order_acquire);
    logger->log(LogRecord{level, target, message, place});
}

}  // namespace corvessa
