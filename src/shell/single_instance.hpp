#pragma once

#include <optional>

#include "os/single_instance.hpp"
#include "webshell/app.hpp"
#include "webshell/window.hpp"

namespace corvessa {

// Makes this process the one running copy of the app for this user, under the app's identifier.
// When another copy runs, asks it to show its window, says so in one line on standard output and
// ends the process with status 0, before any window, backend or log file is touched (status 1,
// with a line on standard error, when that copy does not answer). When the claim itself fails,
// says so on standard error and goes on without it. UI thread, first thing at start.
std::optional<os::InstanceClaim> claim_single_instance();

// Starts the thread that brings `window` to the front each time a later start asks, when the app
// holds an os::InstanceClaim as application state. Detached; it ends with the window's last
// request or with the process.
void serve_show_requests(webshell::Window window, const webshell::AppHandle& app);

}  // namespace corvessa
