#pragma once

#include <windows.h>

#include "native_window_win32.hpp"

namespace webshell::win32 {

// Answers one message of the window: its minimum size and its DPI changes, and its size, moves,
// activation, close request and destruction as the neutral window's events (window_event, then
// window_destroyed once the webview is released). Events are reported only once the window is
// created. The webview follows the window: it gets the keyboard on activation and when the
// window gets the focus, learns of every move, and is hidden while the window is minimised. The
// end of the session is handed to the engine's end-request watch before the window answers it.
// The window procedure's work, on the UI thread.
LRESULT handle_window_message(NativeWindowWin32& native, HWND window, UINT message, WPARAM wparam,
                              LPARAM lparam);

// Shows or hides the window's webview. Hidden, the page stops rendering and the runtime is asked
// to keep as little memory as it can (MemoryUsageTargetLevel low), as a browser does for a tab in
// the background; shown, it is back at the normal level before the page is seen again.
void show_webview(NativeWindowWin32& native, bool shown);

}  // namespace webshell::win32
