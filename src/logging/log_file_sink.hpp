#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logging/logger.hpp"
#include "logging/pending_lines.hpp"
#include "os/files.hpp"
#include "os/result.hpp"

namespace corvessa {

// The log file's size limit (decimal: 40 KiB would be 40960). A full file is deleted and a new
// one started.
inline constexpr std::uint64_t LOG_FILE_MAX_BYTES = 40000;

// The most bytes of lines the file sink keeps while the file keeps failing: one full file. More
// could never sit in a fresh file without passing its limit, and the next replacement would
// delete it anyway; the oldest whole lines go first.
inline constexpr std::size_t PENDING_MAX_BYTES = LOG_FILE_MAX_BYTES;

// The file operations the sink uses. Each default calls platform/os; tests override single ones
// to inject failures. Called only under the sink's lock.
class LogFileOps {
  public:
    virtual ~LogFileOps() = default;
    virtual os::Result<os::File> open_for_append(const std::filesystem::path& path);
    virtual os::Result<std::uint64_t> length(const os::File& file);
    virtual os::Result<std::size_t> write_some(os::File& file, std::span<const std::byte> bytes);
    virtual bool path_exists(const std::filesystem::path& path);
    virtual os::Result<void> delete_file(const std::filesystem::path& path);
    virtual os::Result<void> create_directories(const std::filesystem::path& path);
};

// The operations of the platform, shared by every sink that uses them (they hold no state).
std::shared_ptr<LogFileOps> platform_log_file_ops();

// Receives a failure report; the default writes it to standard error.
using FailureReporter = std::function<void(std::string_view report)>;

// The size-limited log file. Owned by the logger; safe to use from any thread: one mutex covers
// the file, its size and the pending lines.
class LogFileSink final : public LogSink {
  public:
    // A sink with no file open yet: the first line opens it.
    explicit LogFileSink(std::filesystem::path path,
                         std::shared_ptr<LogFileOps> ops = platform_log_file_ops(),
                         FailureReporter report = {});

    // Start-up: opens the file for appending (creating it), takes its length as the size, and
    // replaces it at once when it already holds LOG_FILE_MAX_BYTES or more.
    os::Result<void> start();

    // Appends the line to the pending bytes and writes them all, opening or replacing the file
    // first as needed. On failure the lines stay pending for the next record and the failure is
    // reported; the caller learns nothing.
    void write(const LogRecord& record, std::string_view line) noexcept override;

    // Observers for tests; pending_bytes counts what is still to be written.
    bool has_file() const;
    std::uint64_t size() const;
    std::size_t pending_bytes() const;

  private:
    // What a record's write failed on, and how many earlier lines went to keep pending bounded.
    struct LineFailure {
        os::Error error;
        std::size_t dropped_lines;
    };

    std::optional<LineFailure> take_line(std::string_view line);
    os::Result<void> write_pending();
    os::Result<void> open_file();
    os::Result<void> replace_file();
    void report_failure(const LogRecord& record, std::string_view line,
                        const LineFailure& failure) noexcept;

    const std::filesystem::path path_;
    const std::shared_ptr<LogFileOps> ops_;
    const FailureReporter report_;

    mutable std::mutex mutex_;
    std::optional<os::File> file_;
    std::uint64_t size_ = 0;
    PendingLines pending_{PENDING_MAX_BYTES};
};

// The failure report: "Error performing logging.", then the attempted line, the record's dump and
// the error's text, each on a line of its own after a tab; "dropped: N earlier lines" follows when
// the pending bound made room.
std::string failure_report(std::string_view line, const LogRecord& record, const os::Error& error,
                           std::size_t dropped_lines);

}  // namespace corvessa
