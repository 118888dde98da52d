#pragma once

#include <cstdint>

#include "os/result.hpp"
#include "webshell/config.hpp"

// The window icon as every engine takes it: checked once, by the builder, before any engine sees
// it.
namespace webshell {

// The largest side of a window icon: larger than any icon, small enough that a row of its pixels
// and the whole picture fit every engine's integer sizes.
inline constexpr std::uint32_t MAX_ICON_SIDE = 4096;

// Whether `icon` holds width x height RGBA pixels, each side from 1 to MAX_ICON_SIDE. The error
// says what is wrong.
os::Result<void> check_icon(const Icon& icon);

}  // namespace webshell
