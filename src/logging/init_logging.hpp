#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "logging/log_file_sink.hpp"
#include "os/result.hpp"

namespace corvessa {

// The log file of an application: <app_data_dir>/<identifier>/logs/<name>.log.
std::filesystem::path log_file_path(const std::filesystem::path& app_data_dir,
                                    std::string_view identifier, std::string_view name);

// The file sink of start-up, ready to write: creates the log directory with its parents when it
// is missing, opens the file for appending and replaces it at once when it is already full.
os::Result<std::unique_ptr<LogFileSink>> open_log_file_sink(
    const std::filesystem::path& app_data_dir, std::string_view identifier, std::string_view name,
    std::shared_ptr<LogFileOps> ops = platform_log_file_ops());

// Installs the process-wide logger (standard output, then the log file under the user's local
// application-data folder) at the maximum level LOG_MAX_LEVEL. Runs at most once per process: a
// second call fails and leaves the first logger in place.
os::Result<void> init_logging(std::string_view identifier, std::string_view name);

// The same with the application-data folder given.
os::Result<void> init_logging_in(const std::filesystem::path& app_data_dir,
                                 std::string_view identifier, std::string_view name);

}  // namespace corvessa
