#include "window_metrics_win32.hpp"

#include <cmath>

#include "dpi_win32.hpp"

namespace webshell::win32 {

int to_physical(double logical, UINT dpi) noexcept {
    return static_cast<int>(std::lround(logical * static_cast<double>(dpi) / BASE_DPI));
}

PixelSize to_physical(double logical_width, double logical_height, UINT dpi) noexcept {
    return {to_physical(logical_width, dpi), to_physical(logical_height, dpi)};
}

PixelSize outer_size_for_client(PixelSize client, DWORD style, DWORD ex_style, UINT dpi) noexcept {
    RECT rect{0, 0, client.width, client.height};
    // The frame's thickness depends on the DPI of the monitor the window is on; the plain
    // AdjustWindowRectEx would give the frame of the system's DPI instead.
    if (!adjust_window_rect_for_dpi(rect, style, ex_style, dpi)) {
        return client;
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void set_min_track_size(MINMAXINFO& info, double min_logical_width, double min_logical_height,
                        DWORD style, DWORD ex_style, UINT dpi) noexcept {
    const PixelSize outer = outer_size_for_client(
        to_physical(min_logical_width, min_logical_height, dpi), style, ex_style, dpi);
    info.ptMinTrackSize.x = outer.width;
    info.ptMinTrackSize.y = outer.height;
}

}  // namespace webshell::win32
