#pragma once

#include "native_window_win32.hpp"
#include "os/result.hpp"

namespace webshell::win32 {

// Keeps the webview on the addresses its window's navigation filter allows: the engine asks
// before every navigation, each redirect included, and a refused one is cancelled silently.
// Refuses every request for a new window, so a page can never open one. An error when either
// cannot be connected. UI thread.
os::Result<void> connect_navigation_policy(NativeWindowWin32& native);

}  // namespace webshell::win32
