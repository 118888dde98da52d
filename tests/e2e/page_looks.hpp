#pragma once

#include "harness/image.hpp"

namespace corvessa::e2e {

// What the shell's own pages look like on screen.
inline constexpr Rgb PAGE_BACKGROUND = Rgb::hex(0x1e1e1e);
inline constexpr Rgb PAGE_TEXT = Rgb::hex(0xe6e6e6);

// The loading page: #1e1e1e everywhere but a small row at the centre (the spinner and
// "Starting…"), which holds light pixels close to #e6e6e6.
bool shows_loading_page(const Image& image);

// A notice written into the loading page: the page's colours stay, and a line of light text
// reaches well to the left and the right of where the loading row was.
bool shows_notice_on_loading_page(const Image& image);

}  // namespace corvessa::e2e
