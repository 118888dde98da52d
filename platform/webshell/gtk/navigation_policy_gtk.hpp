#pragma once

namespace webshell::gtk {

class NativeWindowGtk;

// Consults the window's navigation filter before every navigation of its webview (links,
// scripts, forms, history, refreshes and each server redirect) and silently ignores the refused
// ones; refuses every request for a new window, so a page can never open one, and every response
// the webview could only download. UI thread.
void connect_navigation_policy(NativeWindowGtk& state);

}  // namespace webshell::gtk
