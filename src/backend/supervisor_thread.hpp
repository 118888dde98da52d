#pragma once

#include "webshell/app.hpp"
#include "webshell/window.hpp"

namespace corvessa {

// Starts the supervisor thread on the main window and the application: an unnamed, detached
// thread with the default stack, which owns both handles until it ends. Called once, on the UI
// thread, right after the first backend has been stored. A thread that cannot be started is fatal.
void start_supervisor(webshell::Window main_window, webshell::AppHandle app);

}  // namespace corvessa
