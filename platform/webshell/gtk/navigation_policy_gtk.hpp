#pragma once

namespace webshell::gtk {

class NativeWindowGtk;

// Keeps the main frame of the window's webview on the addresses its navigation filter allows
// (links, scripts, forms, history, refreshes and each server redirect): a refused address is
// stopped silently and its page never shown. Sub-frames are not filtered. Refuses every request
// for a new window, so a page can never open one, and every response the webview could only
// download. UI thread.
void connect_navigation_policy(NativeWindowGtk& state);

}  // namespace webshell::gtk
