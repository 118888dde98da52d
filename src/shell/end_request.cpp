/*
 * Builds the one log line for a system end request and records it at info level; the window itself
 * is not touched here.
 */
#include "shell/end_request.hpp"

#include "logging/log.hpp"

namespace corvessa {

std::string end_request_message(std::string_view why) {
    return "received " + std::string(why) + "; closing the window";
}

void on_end_request(const webshell::AppHandle& /*app*/, std::string_view why) {
    log(LogLevel::info, APP_TARGET, end_request_message(why));
}

}  // namespace corvessa
