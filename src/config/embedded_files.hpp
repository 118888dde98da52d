#pragma once

#include <cstdint>
#include <span>

// Files compiled into the executable at build time (cmake/embed.cmake). The bytes are static and
// read-only; the spans stay valid for the life of the process.
namespace corvessa::embedded {

// loading/index.html, the loading page.
std::span<const std::uint8_t> loading_index_html() noexcept;

// icons/window-icon-32x32.rgba: 32 x 32 pixels, 8-bit red, green, blue, alpha, rows from the
// top; the decoded first image of icons/icon.ico.
std::span<const std::uint8_t> window_icon_rgba() noexcept;

}  // namespace corvessa::embedded
