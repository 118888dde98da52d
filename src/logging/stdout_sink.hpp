#pragma once

#include <mutex>
#include <string_view>

#include "logging/logger.hpp"
#include "os/descriptor_write.hpp"

namespace corvessa {

// Writes each line to standard output (or, for tests, any descriptor) under its own lock. Owned
// by the logger; safe to use from any thread. A missing or broken stream drops the line silently.
class StdoutSink final : public LogSink {
  public:
    explicit StdoutSink(int fd = os::STDOUT_DESCRIPTOR) noexcept : fd_(fd) {}

    void write(const LogRecord& record, std::string_view line) noexcept override;

  private:
    std::mutex mutex_;
    int fd_;
};

}  // namespace corvessa
