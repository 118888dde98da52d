#include "window_icon_gtk.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace webshell::gtk {

namespace {
constexpr std::size_t RGBA_BYTES = 4;
}  // namespace

GObjectPtr<GdkPixbuf> pixbuf_from_icon(const Icon& icon) {
    // The builder checked the icon (check_icon): with at most MAX_ICON_SIDE a side, the row stride
    // fits an int.
    if (icon.rgba.empty()) {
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
