#pragma once

#include <string>
#include <string_view>

#include "webshell/app.hpp"

namespace corvessa {

// "received SIGTERM; closing the window".
std::string end_request_message(std::string_view why);

// A polite end request of the system (SIGTERM, SIGINT, SIGHUP, the end of the session) is the
// user's close: one info record names it, then the webview shell closes the window, whose close
// handler ends the backend's tree, and the shell ends with status 0. UI thread.
void on_end_request(const webshell::AppHandle& app, std::string_view why);

}  // namespace corvessa
