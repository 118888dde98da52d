#include "window_icon_gtk.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace webshell::gtk {

namespace {
// Large enough for any icon, small enough that the row stride fits an int.
constexpr std::uint32_t MAX_ICON_SIDE = 4096;
constexpr std::size_t RGBA_BYTES = 4;
}  // namespace

GObjectPtr<GdkPixbuf> pixbuf_from_icon(const Icon& icon) {
    if (icon.width == 0 || icon.height == 0 || icon.width > MAX_ICON_SIDE ||
        icon.height > MAX_ICON_SIDE ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * RGBA_BYTES) {
        return nullptr;
    }
    // A copy, so the pixbuf does not depend on where the record keeps its pixels.
    GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    const int width = static_cast<int>(icon.width);
    const int height = static_cast<int>(icon.height);
    return adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, width, height,
                                           width * static_cast<int>(RGBA_BYTES)));
}

}  // namespace webshell::gtk
