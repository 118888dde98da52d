#pragma once

#include <windows.h>

namespace webshell::win32 {

// The DPI at which one logical pixel is one physical pixel.
inline constexpr UINT BASE_DPI = 96;

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Logical pixels at `dpi` in physical pixels, rounded to the nearest whole pixel.
int to_physical(double logical, UINT dpi) noexcept;
PixelSize to_physical(double logical_width, double logical_height, UINT dpi) noexcept;

// The outer size of a window with the given styles (no menu) whose client area is `client`
// physical pixels at `dpi`: the client area plus the frame and title bar drawn at that DPI.
PixelSize outer_size_for_client(PixelSize client, DWORD style, DWORD ex_style, UINT dpi) noexcept;

// Answers WM_GETMINMAXINFO for a window of the given styles at `dpi` whose client area may not be
// smaller than `min_logical_width` × `min_logical_height` logical pixels: sets the minimum
// tracking size to the matching outer size and leaves every other field alone.
void set_min_track_size(MINMAXINFO& info, double min_logical_width, double min_logical_height,
                        DWORD style, DWORD ex_style, UINT dpi) noexcept;

}  // namespace webshell::win32
