#pragma once

#include <WebView2.h>

#include "native_window_win32.hpp"
#include "os/result.hpp"
#include "webshell/window.hpp"

namespace webshell::win32 {

// The placeholder as far as the runtime can show it: its background wherever the page has not
// painted (the window appears once its webview exists, and the runtime draws no ring). False when
// the runtime is too old to take a background. UI thread.
bool show_placeholder(ICoreWebView2Controller& controller, const Placeholder& look);

// Once the first page has loaded (or failed to), pages that paint no background of their own show
// the usual white again, not the placeholder's colour (when NativeWindowWin32::placeholder_shown).
// An error when the end of the load cannot be watched. UI thread.
os::Result<void> remove_placeholder_when_loaded(NativeWindowWin32& native);

}  // namespace webshell::win32
