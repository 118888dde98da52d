/*
 * Connects the platform's log records to the program's own logger. The plugin's initialiser
 * installs the logger, then registers the hook; from then on a platform record has its level and
 * place translated and goes through the same log call as the program's own records.
 */
#include "logging/log_plugin.hpp"

#include "logging/init_logging.hpp"
#include "logging/log.hpp"

namespace corvessa {

namespace {

LogLevel from_platform(webshell::PlatformLogLevel level) noexcept {
    switch (level) {
        case webshell::PlatformLogLevel::error:
            return LogLevel::error;
        case webshell::PlatformLogLevel::warn:
            return LogLevel::warn;
        case webshell::PlatformLogLevel::info:
            return LogLevel::info;
        case webshell::PlatformLogLevel::debug:
            return LogLevel::debug;
        case webshell::PlatformLogLevel::trace:
            return LogLevel::trace;
    }
    // Reached only by a value outside the enumerators; it gets the most verbose level, the first
    // that a maximum level cuts off.
    return LogLevel::trace;
}

}  // namespace

void log_platform_record(const webshell::PlatformLogRecord& record) noexcept {
    const webshell::PlatformLogPlace place = record.place.value_or(webshell::PlatformLogPlace{});
    // Passing a SourcePlace keeps the writer's place; without it the default argument would record
    // this line instead.
    log(from_platform(record.level), record.source, record.message,
        SourcePlace(place.file, place.line));
}

webshell::Plugin log_plugin() {
    return webshell::Plugin{
        "log",
        [](const webshell::AppHandle& app) -> os::Result<void> {
            if (auto installed = init_logging(app.identity().identifier, app.package_info().name);
                !installed) {
                return installed;
            }
            // Hooked only after the install succeeded, since records logged before that are
            // discarded.
            webshell::set_platform_log_hook(&log_platform_record);
            return {};
        },
    };
}

}  // namespace corvessa
