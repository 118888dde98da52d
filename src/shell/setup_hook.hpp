#pragma once

#include <string_view>

#include "os/result.hpp"
#include "webshell/app.hpp"

namespace corvessa {

// The label of the application's only window.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The setup hook, called once by the webview shell on the UI thread when the event loop is
// ready: builds the main window on the loading page, launches the backend and stores it, and
// starts the supervisor thread. A window that cannot be built is returned as the error; a backend
// that cannot be launched ends the process.
os::Result<void> setup(webshell::App& app);

}  // namespace corvessa
