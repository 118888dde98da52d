#pragma once

#include <WebView2.h>

#include "os/result.hpp"

namespace webshell::win32 {

// Limits every context menu of `webview` to the items that edit or copy (kept_menu_items); a menu
// left empty, or one that cannot be read, is not shown. That needs a later version of the webview's
// interface (ICoreWebView2_11); where the runtime lacks it, that is logged and the rest goes on.
// An error when the limit cannot be connected. UI thread.
os::Result<void> limit_context_menu(ICoreWebView2& webview);

}  // namespace webshell::win32
