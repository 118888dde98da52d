#pragma once

#include "harness/image.hpp"

namespace corvessa::e2e {

// What the shell's own pages look like on screen.
inline constexpr Rgb PAGE_BACKGROUND = Rgb::hex(0x1e1e1e);
inline constexpr Rgb PAGE_TEXT = Rgb::hex(0xe6e6e6);

// The loading page: #1e1e1e everywhere but a small row at the centre (the spinner and
// "Starting…"), which holds light pixels close to #e6e6e6. The window's placeholder, the same
// colours with a ring at the centre but no word, is not the page.
bool shows_loading_page(const Image& image);

// A notice written into the loading page: the page's colours stay, and a line of light text
// reaches well to the left and the right of where the loading row was.
bool shows_notice_on_loading_page(const Image& image);

// The demo backend's page: a light grey page (#f4f5f7) with a white card in the middle.
inline constexpr Rgb DEMO_BACKGROUND = Rgb::hex(0xf4f5f7);
inline constexpr Rgb DEMO_CARD = Rgb::hex(0xffffff);
inline constexpr Rgb DEMO_TEXT = Rgb::hex(0x1d2330);

bool shows_demo_page(const Image& image);

// A notice written into the demo backend's page: its colours stay, the card is gone, and a line
// of dark text sits at the top left.
bool shows_notice_on_demo_page(const Image& image);

}  // namespace corvessa::e2e
