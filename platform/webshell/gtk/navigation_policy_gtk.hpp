#pragma once

namespace webshell {
struct WindowState;
}

namespace webshell::gtk {

// Consults the window's navigation filter before every navigation of its webview (links,
// scripts, forms, history, refreshes and each server redirect) and silently ignores the refused
// ones; refuses every request for a new window, so a page can never open one. UI thread.
void connect_navigation_policy(WindowState& state);

}  // namespace webshell::gtk
