#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <source_location>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logging/log_file_sink.hpp"
#include "logging/logger.hpp"
#include "support/file_contents.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace corvessa::testing {

using test_support::read_file;
using test_support::set_env;
using test_support::TempDir;
using test_support::write_file;

// 2025-03-14 09:26:53 UTC.
inline std::chrono::system_clock::time_point example_time() {
    using namespace std::chrono;
    return sys_days{year{2025} / March / 14} + hours{9} + minutes{26} + seconds{53};
}

inline const std::string EXAMPLE_LINE =
    "[2025-03-14][09:26:53][app_lib][INFO] backend restarted successfully\n";

inline LogRecord example_record(std::source_location where = std::source_location::current()) {
    return LogRecord{LogLevel::info, APP_TARGET, "backend restarted successfully", where};
}

// A line of exactly `length` bytes (LF included), starting with `tag` when it fits.
inline std::string line_of(std::size_t length, std::string_view tag = "") {
    std::string line(length, '.');
    line.replace(0, std::min(tag.size(), length), tag.substr(0, length));
    if (length != 0) {
        line.back() = '\n';
    }
    return line;
}

// A sink that keeps every line it receives.
class CaptureSink final : public LogSink {
  public:
    void write(const LogRecord&, std::string_view line) noexcept override {
        const std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

#ifndef _WIN32

// A pipe whose read end is drained by a thread, so writers never block on a full pipe.
class DrainedPipe {
  public:
    DrainedPipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        reader_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
                if (n > 0) {
                    const std::lock_guard lock(mutex_);
                    data_.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    return;
                }
            }
        });
    }
    ~DrainedPipe() {
        close_write_end();
        if (reader_.joinable()) {
            reader_.join();
        }
        ::close(fds_[0]);
    }
    DrainedPipe(const DrainedPipe&) = delete;
    DrainedPipe& operator=(const DrainedPipe&) = delete;

    int write_fd() const { return fds_[1]; }

    // Closes the write end and waits for the reader; returns everything written.
    std::string finish() {
        close_write_end();
        if (reader_.joinable()) {
            reader_.join();
        }
        const std::lock_guard lock(mutex_);
        return data_;
    }

  private:
    void close_write_end() {
        if (fds_[1] >= 0) {
            ::close(fds_[1]);
            fds_[1] = -1;
        }
    }

    int fds_[2] = {-1, -1};
    std::thread reader_;
    std::mutex mutex_;
    std::string data_;
};

// Points descriptor `target` (1 or 2) at a drained pipe for the lifetime of the object.
class RedirectedDescriptor {
  public:
    explicit RedirectedDescriptor(int target) : target_(target), saved_(::dup(target)) {
        std::fflush(nullptr);  // what stdio holds belongs to the real stream
        ::dup2(pipe_.write_fd(), target_);
    }
    ~RedirectedDescriptor() { restore(); }
    RedirectedDescriptor(const RedirectedDescriptor&) = delete;
    RedirectedDescriptor& operator=(const RedirectedDescriptor&) = delete;

    // Puts the descriptor back and returns what was written to it meanwhile.
    std::string finish() {
        restore();
        return pipe_.finish();
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, target_);
            ::close(saved_);
            saved_ = -1;
        }
    }

    DrainedPipe pipe_;
    int target_;
    int saved_;
};

#endif  // !_WIN32

// The platform's file operations with failures injected on demand, recording every write.
class FaultyOps final : public LogFileOps {
  public:
    int fail_opens = 0;
    int fail_lengths = 0;
    int fail_writes = 0;
    int fail_deletes = 0;
    int zero_writes = 0;
    int writes_let_through = 0;        // successful writes before fail_writes begins
    int fail_every = 0;                // when set, every Nth write fails
    std::size_t max_write = SIZE_MAX;  // larger writes are taken in part
    // Every chunk the file took, in order, and the longest the file ever was.
    std::vector<std::string> written;
    std::uint64_t longest_file = 0;
    int deletions = 0;
    int write_calls = 0;

    os::Result<os::File> open_for_append(const std::filesystem::path& path) override {
        if (fail_opens > 0) {
            --fail_opens;
            return os::Error{13, "Permission denied"};
        }
        return LogFileOps::open_for_append(path);
    }
    os::Result<std::uint64_t> length(const os::File& file) override {
        if (fail_lengths > 0) {
            --fail_lengths;
            return os::Error{5, "Input/output error"};
        }
        return LogFileOps::length(file);
    }
    os::Result<std::size_t> write_some(os::File& file, std::span<const std::byte> bytes) override {
        ++write_calls;
        if (fail_writes > 0 && writes_let_through == 0) {
            --fail_writes;
            return os::Error{28, "No space left on device"};
        }
        if (writes_let_through > 0) {
            --writes_let_through;
        }
        if (fail_every > 0 && write_calls % fail_every == 0) {
            return os::Error{5, "Input/output error"};
        }
        if (zero_writes > 0) {
            --zero_writes;
            return std::size_t{0};
        }
        auto taken = LogFileOps::write_some(file, bytes.first(std::min(bytes.size(), max_write)));
        if (taken) {
            written.emplace_back(reinterpret_cast<const char*>(bytes.data()), taken.value());
            longest_file = std::max(longest_file, file.length().value());
        }
        return taken;
    }
    os::Result<void> delete_file(const std::filesystem::path& path) override {
        if (fail_deletes > 0) {
            --fail_deletes;
            return os::Error{32, "The file is being used by another process"};
        }
        ++deletions;
        return LogFileOps::delete_file(path);
    }
};

// Collects failure reports.
class Reports {
  public:
    FailureReporter reporter() {
        return [this](std::string_view report) {
            const std::lock_guard lock(mutex_);
            reports_.emplace_back(report);
        };
    }
    std::vector<std::string> all() const {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
};

}  // namespace corvessa::testing
