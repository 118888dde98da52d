#include "webshell/window_icon.hpp"

#include <cstddef>
#include <string>

namespace webshell {

namespace {
constexpr std::size_t RGBA_BYTES = 4;
}  // namespace

os::Result<void> check_icon(const Icon& icon) {
    const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height);
    if (icon.width == 0 || icon.height == 0 || icon.width > MAX_ICON_SIDE ||
        icon.height > MAX_ICON_SIDE) {
        return os::Failure{"its size " + size + " is not within 1 to " +
                           std::to_string(MAX_ICON_SIDE) + " pixels a side"};
    }
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * RGBA_BYTES) {
        return os::Failure{"its " + std::to_string(icon.rgba.size()) + " bytes are not " + size +
                           " RGBA pixels"};
    }
    return {};
}

}  // namespace webshell
