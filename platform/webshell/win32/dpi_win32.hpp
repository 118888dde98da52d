#pragma once

#include <windows.h>

namespace webshell::win32 {

// The per-monitor DPI calls came with Windows 10 1607 (window DPI, frame sizes) and 1703 (the
// second per-monitor awareness). The program looks them up when it runs, so that it also starts
// on the earlier releases, where the windows fall back to the system's DPI.

// Makes the process DPI aware, as far as the system allows: per monitor (second version), else
// per monitor, else system-wide. Fails harmlessly when the process is aware already. Any thread,
// before the first window.
void become_dpi_aware() noexcept;

// The DPI of the monitor `window` is on; the system's DPI where the system cannot tell per window.
UINT dpi_for_window(HWND window) noexcept;

// AdjustWindowRectEx at `dpi`: the frame of a window on a monitor of that DPI. Where the system
// cannot draw frames per DPI, the frame at the system's DPI.
bool adjust_window_rect_for_dpi(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) noexcept;

}  // namespace webshell::win32
