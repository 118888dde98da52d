#include "logging/init_logging.hpp"

#include <string>
#include <utility>
#include <vector>

#include "logging/logger.hpp"
#include "logging/stdout_sink.hpp"
#include "os/descriptor_write.hpp"
#include "os/files.hpp"

namespace corvessa {

namespace {

// Path pieces are UTF-8; spelled as char8_t so that Windows does not read them in the ANSI code
// page.
std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

os::Error already_installed() {
    return os::Failure{"the logger is already installed"};
}

}  // namespace

std::filesystem::path log_file_path(const std::filesystem::path& app_data_dir,
                                    std::string_view identifier, std::string_view name) {
    return app_data_dir / utf8_path(identifier) / "logs" / utf8_path(std::string(name) + ".log");
}

os::Result<std::unique_ptr<LogFileSink>> open_log_file_sink(
    const std::filesystem::path& app_data_dir, std::string_view identifier, std::string_view name,
    std::shared_ptr<LogFileOps> ops) {
    auto path = log_file_path(app_data_dir, identifier, name);
    const auto directory = path.parent_path();
    // An existing directory is used as it is; only init creates it, never a running sink.
    if (!ops->path_exists(directory)) {
        if (auto created = ops->create_directories(directory); !created) {
            return created.error();
        }
    }
    auto sink = std::make_unique<LogFileSink>(std::move(path), std::move(ops));
    if (auto started = sink->start(); !started) {
        return started.error();
    }
    return sink;
}

os::Result<void> init_logging_in(const std::filesystem::path& app_data_dir,
                                 std::string_view identifier, std::string_view name) {
    // Checked first so that a second call leaves the files alone; installing checks again, for
    // two calls that race.
    if (logger_installed()) {
        return already_installed();
    }
    auto file_sink = open_log_file_sink(app_data_dir, identifier, name);
    if (!file_sink) {
        return file_sink.error();
    }
    // Standard output may be a pipe whose reader has gone: the line is then dropped, and the
    // write must not end the process. The backend starts with every signal at its default.
    os::ignore_broken_pipes();
    std::vector<std::unique_ptr<LogSink>> sinks;
    sinks.push_back(std::make_unique<StdoutSink>());
    sinks.push_back(std::move(file_sink).value());
    if (!install_logger(std::make_unique<Logger>(std::move(sinks)))) {
        return already_installed();
    }
    return {};
}

os::Result<void> init_logging(std::string_view identifier, std::string_view name) {
    auto app_data_dir = os::local_app_data_dir();
    if (!app_data_dir) {
        return app_data_dir.error();
    }
    return init_logging_in(app_data_dir.value(), identifier, name);
}

}  // namespace corvessa
