#pragma once

#include "native_window_win32.hpp"
#include "os/result.hpp"

namespace webshell::win32 {

// The script bridge of one window: pages call through window.chrome.webview.postMessage(...),
// which injects no global of ours, and the answer (answer_posted_call) comes back as a message to
// the page, carrying the call's id. A call that arrives once the window is gone goes unanswered.
// An error when the bridge cannot be connected. UI thread.
os::Result<void> connect_bridge(NativeWindowWin32& native);

}  // namespace webshell::win32
