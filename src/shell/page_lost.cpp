/*
 * Records the failure under the window's label first, then runs the notice script in that window,
 * so the log has the event even when the script cannot run.
 */
#include "shell/page_lost.hpp"

#include <fmt/format.h>

#include <string>

#include "backend/supervisor.hpp"
#include "logging/log.hpp"

namespace corvessa {

void show_page_lost(const webshell::Window& window) {
    log(LogLevel::error, APP_TARGET,
        fmt::format("the web engine of window \"{}\" kept failing; showing the start-failure "
                    "notice",
                    window.label()));
    // A window gone meanwhile needs no notice.
    static_cast<void>(window.eval(std::string(START_FAILURE_NOTICE)));
}

}  // namespace corvessa
