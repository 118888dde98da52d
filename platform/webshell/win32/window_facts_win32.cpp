/*
 * Takes a snapshot of a window's state by querying the system afresh on each call, keeping nothing
 * between calls. The window's rectangle and style bits are read once and shared by several facts,
 * among them the fullscreen test, which is inferred from frame and monitor rather than stored.
 */
#include "window_facts_win32.hpp"

#include <string>

#include "dpi_win32.hpp"
#include "os/win32/wide.hpp"
#include "window_metrics_win32.hpp"

namespace webshell::win32 {
namespace {

// Compares with the whole mask because WS_CAPTION is two bits (0x00C00000): a window with only
// WS_BORDER (0x00800000) gives a nonzero AND but has no caption.
bool has_style(LONG_PTR styles, LONG_PTR style) {
    return (styles & style) == style;
}

// Fullscreen as the system knows it: no frame, covering the whole monitor.
bool covers_its_monitor(HWND window, const RECT& frame, LONG_PTR style) {
    if (has_style(style, WS_CAPTION) || has_style(style, WS_THICKFRAME)) {
        return false;
    }
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is set beforehand.
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return false;
    }
    // rcMonitor includes the taskbar's area, unlike rcWork, so filling just the work area does not
    // count.
    return EqualRect(&frame, &monitor.rcMonitor) != FALSE;
}

std::string title_of(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) {
        return {};
    }
    // One more character for the terminating null that GetWindowTextW writes; the resize below
    // cuts it off again, or empties the title if nothing was copied.
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, title.data(), length + 1);
    title.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return os::win32::to_utf8(title);
}

}  // namespace

WindowFacts window_facts_of(HWND window, std::optional<RECT> webview_bounds) {
    WindowFacts facts;
    // A null or already destroyed window yields the default facts.
    if (window == nullptr || !IsWindow(window)) {
        return facts;
    }
    const UINT dpi = dpi_for_window(window);
    // For example, 144 DPI gives 144 / 96 = 1.5.
    facts.scale_factor = dpi != 0 ? static_cast<double>(dpi) / BASE_DPI : 1.0;

    RECT client{};
    GetClientRect(window, &client);
    // The client rectangle starts at 0,0, so its screen position comes from mapping that corner.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    facts.inner_position = {origin.x, origin.y};
    facts.inner_size = {client.right - client.left, client.bottom - client.top};

    RECT frame{};
    GetWindowRect(window, &frame);
    facts.outer_position = {frame.left, frame.top};
    facts.outer_size = {frame.right - frame.left, frame.bottom - frame.top};

    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    facts.maximized = IsZoomed(window) != FALSE;
    facts.minimized = IsIconic(window) != FALSE;
    facts.fullscreen = covers_its_monitor(window, frame, style);
    facts.focused = GetForegroundWindow() == window;
    facts.decorated = has_style(style, WS_CAPTION);
    facts.resizable = has_style(style, WS_THICKFRAME);
    facts.closable = has_style(style, WS_SYSMENU);
    facts.visible = IsWindowVisible(window) != FALSE;
    facts.enabled = IsWindowEnabled(window) != FALSE;
    facts.always_on_top = has_style(ex_style, WS_EX_TOPMOST);
    facts.title = title_of(window);
    if (webview_bounds) {
        facts.webview_position = {webview_bounds->left, webview_bounds->top};
        facts.webview_size = {webview_bounds->right - webview_bounds->left,
                              webview_bounds->bottom - webview_bounds->top};
    }
    return facts;
}

}  // namespace webshell::win32
