#pragma once

#include <windows.h>

#include <optional>

#include "webshell/page_calls/page_calls.hpp"

namespace webshell::win32 {

// The facts page calls read of a top-level window, in physical pixels as the system reports them
// to a per-monitor DPI aware program: the client area as the inner part, the window rectangle as
// the outer one, the scale of the window's DPI. `webview_bounds` is where the webview sits in the
// client area (none: not created yet). UI thread.
WindowFacts window_facts_of(HWND window, std::optional<RECT> webview_bounds);

}  // namespace webshell::win32
