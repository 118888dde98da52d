#pragma once

#include "webshell/app.hpp"
#include "webshell/platform_log.hpp"

namespace corvessa {

// The log plugin: its initialisation installs the process-wide logger for the application's
// identifier and package name, and routes the platform's records to it. A logger that cannot be
// installed fails the application's build.
webshell::Plugin log_plugin();

// One record of the platform, logged with its source as target and the place its writer gave,
// under the same maximum level as the program's own records.
void log_platform_record(const webshell::PlatformLogRecord& record) noexcept;

}  // namespace corvessa
