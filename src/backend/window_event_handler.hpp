#pragma once

#include "webshell/window.hpp"

namespace corvessa {

// The window-event handler, called by the webview shell on the UI thread for every event of every
// window. A close request kills the backend (see terminate_on_close) and lets the window close as
// it would without this handler; a lost page shows the start-failure notice (see show_page_lost).
// Every other event is ignored.
void on_window_event(const webshell::Window& window, const webshell::WindowEvent& event);

}  // namespace corvessa
