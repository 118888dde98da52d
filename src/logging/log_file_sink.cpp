#include "logging/log_file_sink.hpp"

#include <exception>
#include <utility>

#include "logging/line_layout.hpp"
#include "os/descriptor_write.hpp"

namespace corvessa {

os::Result<os::File> LogFileOps::open_for_append(const std::filesystem::path& path) {
    return os::open_for_append(path);
}

os::Result<std::uint64_t> LogFileOps::length(const os::File& file) {
    return file.length();
}

os::Result<std::size_t> LogFileOps::write_some(os::File& file, std::span<const std::byte> bytes) {
    return file.write_some(bytes);
}

bool LogFileOps::path_exists(const std::filesystem::path& path) {
    return os::path_exists(path);
}

os::Result<void> LogFileOps::delete_file(const std::filesystem::path& path) {
    return os::delete_file(path);
}

os::Result<void> LogFileOps::create_directories(const std::filesystem::path& path) {
    return os::create_directories(path);
}

std::shared_ptr<LogFileOps> platform_log_file_ops() {
    static const auto ops = std::make_shared<LogFileOps>();
    return ops;
}

std::string failure_report(std::string_view line, const LogRecord& record, const os::Error& error,
                           std::size_t dropped_lines) {
    std::string report = "Error performing logging.\n\tattempted to log: ";
    report += line;
    // The line carries its own LF; the report puts one after it, not two.
    if (line.empty() || line.back() != '\n') {
        report += '\n';
    }
    report += "\trecord: ";
    report += dump_record(record);
    report += "\n\tlogging error: ";
    report += os::describe(error);
    if (dropped_lines != 0) {
        report += "\n\tdropped: ";
        report += std::to_string(dropped_lines);
        report += dropped_lines == 1 ? " earlier line" : " earlier lines";
    }
    return report;
}

LogFileSink::LogFileSink(std::filesystem::path path, std::shared_ptr<LogFileOps> ops,
                         FailureReporter report)
    : path_(std::move(path)), ops_(std::move(ops)), report_(std::move(report)) {}

os::Result<void> LogFileSink::start() {
    const std::lock_guard lock(mutex_);
    if (auto opened = open_file(); !opened) {
        return opened;
    }
    if (size_ >= LOG_FILE_MAX_BYTES) {
        return replace_file();
    }
    return {};
}

void LogFileSink::write(const LogRecord& record, std::string_view line) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        try {
            pending_.append(line);  // unchanged if it throws
            try {
                pending_lines_.push_back(line.size());
            } catch (...) {
                pending_.resize(pending_.size() - line.size());
                throw;
            }
        } catch (const std::bad_alloc&) {
            report_failure(record, line, os::Failure{"out of memory"}, 0);
            return;
        }

        if (!file_) {
            if (auto opened = open_file(); !opened) {
                report_failure(record, line, opened.error(), trim_pending());
                return;
            }
        }
        if (size_ != 0 && size_ + unwritten_bytes() > LOG_FILE_MAX_BYTES) {
            if (auto replaced = replace_file(); !replaced) {
                report_failure(record, line, replaced.error(), trim_pending());
                return;
            }
        }
        if (auto written = write_pending(); !written) {
            report_failure(record, line, written.error(), trim_pending());
            return;
        }
    } catch (...) {
        // The lock could not be taken, or memory ran out midway: nothing is reported, what reached
        // pending stays there for the next record, and the caller still learns nothing.
    }
}

os::Result<void> LogFileSink::open_file() {
    auto opened = ops_->open_for_append(path_);
    if (!opened) {
        return opened.error();
    }
    auto length = ops_->length(opened.value());
    if (!length) {
        return length.error();  // the file closes as `opened` goes
    }
    file_ = std::move(opened).value();
    size_ = length.value();
    // A file opened anew gets the oldest pending line whole, even if part of it reached the file
    // that was open before: the start of a file never holds a torn line.
    front_written_ = 0;
    return {};
}

os::Result<void> LogFileSink::replace_file() {
    file_.reset();
    // Metadata that cannot be read means the file is gone already (removed from outside).
    if (ops_->path_exists(path_)) {
        if (auto deleted = ops_->delete_file(path_); !deleted) {
            return deleted;
        }
    }
    return open_file();
}

os::Result<void> LogFileSink::write_pending() {
    std::size_t written = 0;
    while (front_written_ + written < pending_.size()) {
        const auto rest = std::as_bytes(std::span(pending_).subspan(front_written_ + written));
        auto taken = ops_->write_some(*file_, rest);
        if (!taken || taken.value() == 0) {
            consume_written(written);
            if (!taken) {
                return taken.error();
            }
            return os::Failure{"the log file took none of the bytes written to it"};
        }
        written += taken.value();
    }
    consume_written(written);
    return {};
}

// Counts what reached the file in the size and removes the lines that are now whole in the file
// from pending, so that a write failing halfway neither loses nor repeats a line.
void LogFileSink::consume_written(std::size_t bytes) {
    size_ += bytes;
    std::size_t done = front_written_ + bytes;
    std::size_t whole = 0;
    while (!pending_lines_.empty() && done >= pending_lines_.front()) {
        done -= pending_lines_.front();
        whole += pending_lines_.front();
        pending_lines_.pop_front();
    }
    pending_.erase(0, whole);
    front_written_ = done;
}

std::size_t LogFileSink::unwritten_bytes() const {
    return pending_.size() - front_written_;
}

// Keeps pending within PENDING_MAX_BYTES by dropping the oldest whole lines. The newest line
// always stays, and so does a line that is partly in the file already. Returns how many lines
// were dropped.
std::size_t LogFileSink::trim_pending() {
    const std::size_t first_droppable = front_written_ != 0 ? 1 : 0;
    std::size_t dropped = 0;
    while (pending_.size() > PENDING_MAX_BYTES && pending_lines_.size() > first_droppable + 1) {
        const std::size_t offset = first_droppable == 0 ? 0 : pending_lines_.front();
        const auto victim = pending_lines_.begin() + static_cast<std::ptrdiff_t>(first_droppable);
        pending_.erase(offset, *victim);
        pending_lines_.erase(victim);
        ++dropped;
    }
    return dropped;
}

void LogFileSink::report_failure(const LogRecord& record, std::string_view line,
                                 const os::Error& error, std::size_t dropped) noexcept {
    try {
        const std::string report = failure_report(line, record, error, dropped);
        if (report_) {
            report_(report);
        } else {
            // A report that standard error refuses is dropped: there is nowhere left to say so.
            (void)os::write_to_descriptor(os::STDERR_DESCRIPTOR, report);
        }
    } catch (...) {
        // No memory for the report: the failure goes unreported, the lines stay pending.
    }
}

bool LogFileSink::has_file() const {
    const std::lock_guard lock(mutex_);
    return file_.has_value();
}

std::uint64_t LogFileSink::size() const {
    const std::lock_guard lock(mutex_);
    return size_;
}

std::size_t LogFileSink::pending_bytes() const {
    const std::lock_guard lock(mutex_);
    return unwritten_bytes();
}

}  // namespace corvessa
