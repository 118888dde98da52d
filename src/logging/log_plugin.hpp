#pragma once

#include <string_view>

#include "webshell/app.hpp"
#include "webshell/platform_log.hpp"

namespace corvessa {

// The log plugin: its initialisation installs the process-wide logger for the application's
// identifier and package name, and routes the messages of GLib, GTK and WebKit to it. A logger
// that cannot be installed fails the application's build.
webshell::Plugin log_plugin();

// One message of the platform, logged with its domain as target and the place its writer gave,
// under the same maximum level as the program's own records.
void log_platform_message(webshell::PlatformLogLevel level, std::string_view domain,
                          std::string_view message,
                          const webshell::PlatformLogPlace& place) noexcept;

}  // namespace corvessa
