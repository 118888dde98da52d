#include "logging/log_file_sink.hpp"

#include <new>
#include <span>
#include <string>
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
        if (const auto failure = take_line(line)) {
            report_failure(record, line, *failure);
        }
    } catch (...) {
        // The lock could not be taken, or memory ran out midway: nothing is reported, what reached
        // pending stays there for the next record, and the caller still learns nothing.
    }
}

// A record's work, under the lock: the line joins the pending ones, which are then written.
// Whatever cannot be written stays pending for the next record, within its bound.
std::optional<LogFileSink::LineFailure> LogFileSink::take_line(std::string_view line) {
    try {
        pending_.push(line);
    } catch (const std::bad_alloc&) {
        return LineFailure{os::Failure{"out of memory"}, 0};
    }
    if (auto written = write_pending(); !written) {
        return LineFailure{written.error(), pending_.trim()};
    }
    return std::nullopt;
}

// Writes every pending byte, opening the file first when none is open and replacing it when
// what is pending would take it past its limit.
os::Result<void> LogFileSink::write_pending() {
    if (!file_) {
        if (auto opened = open_file(); !opened) {
            return opened;
        }
    }
    if (size_ != 0 && size_ + pending_.unwritten().size() > LOG_FILE_MAX_BYTES) {
        if (auto replaced = replace_file(); !replaced) {
            return replaced;
        }
    }
    // A write failing halfway keeps what reached the file counted, so that no line is lost or
    // repeated.
    while (!pending_.unwritten().empty()) {
        const std::string_view rest = pending_.unwritten();
        auto taken = ops_->write_some(*file_, std::as_bytes(std::span(rest.data(), rest.size())));
        if (!taken) {
            return taken.error();
        }
        if (taken.value() == 0) {
            return os::Failure{"the log file took none of the bytes written to it"};
        }
        size_ += taken.value();
        pending_.mark_written(taken.value());
    }
    return {};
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
    pending_.rewrite_oldest_whole();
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

void LogFileSink::report_failure(const LogRecord& record, std::string_view line,
                                 const LineFailure& failure) noexcept {
    try {
        const std::string report =
            failure_report(line, record, failure.error, failure.dropped_lines);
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
    return pending_.unwritten().size();
}

}  // namespace corvessa
