#pragma once

#include "native_window_win32.hpp"
#include "os/result.hpp"

namespace webshell::win32 {

// What the window's page downloads is saved only where the user says: each download opens the
// system's Save dialog (one at a time for the whole shell, shown once the runtime's event has
// returned, which waits on a deferral), and the runtime writes to a temporary file beside the
// chosen one, which is put in place once complete. The runtime's own download UI never shows.
// That needs a later version of the webview's interface (ICoreWebView2_4); where the runtime lacks
// it, that is logged and the rest goes on. An error when the handler cannot be connected. UI
// thread.
os::Result<void> save_downloads(NativeWindowWin32& native);

}  // namespace webshell::win32
