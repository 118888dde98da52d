#include "window_icon_win32.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace webshell::win32 {

os::Result<IconHandle> icon_from_pixels(const Icon& icon) {
    // The builder checked the icon (check_icon): its sides and pixels fit an int.
    if (icon.rgba.empty()) {
        return os::Failure{"the window icon has no pixels"};
    }
    const int width = static_cast<int>(icon.width);
    const int height = static_cast<int>(icon.height);

    // A 32-bit top-down DIB section: an icon's colour bitmap with an alpha channel, which
    // Windows then uses instead of the mask.
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    BitmapHandle colour{CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header),
                                         DIB_RGB_COLORS, &bits, nullptr, 0)};
    if (!colour || bits == nullptr) {
        return os::last_error();
    }
    // RGBA in, BGRA (little-endian 0xAARRGGBB) out.
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        out[i + 0] = icon.rgba[i + 2];
        out[i + 1] = icon.rgba[i + 1];
        out[i + 2] = icon.rgba[i + 0];
        out[i + 3] = icon.rgba[i + 3];
    }
    GdiFlush();

    // The mask is required but unused where the colour bitmap has alpha.
    BitmapHandle mask{CreateBitmap(width, height, 1, 1, nullptr)};
    if (!mask) {
        return os::last_error();
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = static_cast<HBITMAP>(colour.get());
    info.hbmMask = static_cast<HBITMAP>(mask.get());
    // The icon holds copies of both bitmaps; ours are released on return.
    IconHandle result{CreateIconIndirect(&info)};
    if (!result) {
        return os::last_error();
    }
    return result;
}

}  // namespace webshell::win32
