#pragma once

#include <WebView2.h>

#include "os/result.hpp"

namespace webshell::win32 {

// Denies every permission a page asks for (notifications, camera, microphone, location,
// clipboard...), for which the shell has no feature. An error when the refusal cannot be
// connected. UI thread.
os::Result<void> deny_page_requests(ICoreWebView2& webview);

}  // namespace webshell::win32
