#pragma once

#include <windows.h>

#include <WebView2.h>

#include <optional>

#include "native_window_win32.hpp"
#include "os/result.hpp"
#include "webshell/page_recovery.hpp"

namespace webshell::win32 {

// A failure as the core knows it, from what WebView2's ProcessFailed event says: which process
// (`kind`) and, where the runtime says it (ICoreWebView2ProcessFailedEventArgs2), why. The page's
// process exited: the page, for the reason given (ended without one); it hangs: the page,
// unresponsive; the browser process exited: the browser, ended, whatever the reason; a sub-frame's
// process exited: a frame; any other process (graphics, utilities, plug-ins): a helper.
ProcessFailure process_failure_of(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                  std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason);

// Reports every process failure of the window's webview to the core, which writes the record,
// decides and carries out its answer, and every page its main frame loaded (an error page
// included), so that what was evaluated into a page brought back is evaluated again. An error
// when the events cannot be watched. UI thread.
os::Result<void> report_process_failures(NativeWindowWin32& native);

// Creates the environment and the webview again in the window, with the same user data folder
// and the same setup, after the browser process took them with it; loads nothing
// (NativeWindow::renew_webview). A failure leaves the window without a webview. UI thread,
// outside the runtime's events.
os::Result<void> renew_webview(NativeWindowWin32& native);

}  // namespace webshell::win32
