#pragma once

#include <WebView2.h>

#include "os/result.hpp"

namespace webshell::win32 {

// Cancels, silently as a refused navigation is, every launch of an app registered for an
// external scheme (mailto:, ms-settings:, search-ms:...) that a page or any of its frames asks
// for: the runtime would otherwise ask the user whether to open that app. That needs a later
// version of the webview's interface (ICoreWebView2_18); where the runtime lacks it, that is
// logged and the rest goes on. An error when the refusal cannot be connected. UI thread.
os::Result<void> refuse_external_schemes(ICoreWebView2& webview);

}  // namespace webshell::win32
