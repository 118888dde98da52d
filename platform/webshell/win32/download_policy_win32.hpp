#pragma once

#include <WebView2.h>

#include "os/result.hpp"

namespace webshell::win32 {

// The shell has no download feature, and the engine's own would save what a page sends into the
// user's folders. Every download is cancelled as it starts, before anything is written and with
// no download UI. That needs a later version of the webview's interface (ICoreWebView2_4); where
// the runtime lacks it, that is logged and the rest goes on. An error when the refusal cannot be
// connected. UI thread.
os::Result<void> refuse_downloads(ICoreWebView2& webview);

}  // namespace webshell::win32
