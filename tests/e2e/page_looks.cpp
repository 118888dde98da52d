#include "page_looks.hpp"

namespace corvessa::e2e {
namespace {

// Room for the loading row (a 34-pixel spinner, a 12-pixel gap and one short word) at the
// centre, with a wide margin for the fonts of any machine.
constexpr int ROW_HALF_WIDTH = 200;
constexpr int ROW_HALF_HEIGHT = 60;
constexpr int FLAT_TOLERANCE = 2;    // a flat fill, give or take rounding
constexpr int LIGHT_TOLERANCE = 40;  // antialiased light strokes
constexpr std::size_t MIN_TEXT_PIXELS = 20;
constexpr int PLACEHOLDER_RING_REACH = 20;

constexpr int CORNER = 20;
// The demo page's card is 40rem wide and a few lines high: tens of thousands of white pixels.
constexpr std::size_t MIN_CARD_PIXELS = 20000;
constexpr std::size_t MAX_STRAY_CARD_PIXELS = 100;
constexpr int DARK_TOLERANCE = 60;
// A notice paragraph has 2rem of padding: its line of text lies in this band at the top.
constexpr int NOTICE_BAND_HEIGHT = 120;

Rect loading_row(const Image& image) {
    return {image.width() / 2 - ROW_HALF_WIDTH, image.height() / 2 - ROW_HALF_HEIGHT,
            2 * ROW_HALF_WIDTH, 2 * ROW_HALF_HEIGHT};
}

bool light(Rgb colour) {
    return near(colour, PAGE_TEXT, LIGHT_TOLERANCE);
}

bool background(Rgb colour) {
    return near(colour, PAGE_BACKGROUND, FLAT_TOLERANCE);
}

bool corners_are(const Image& image, Rgb colour) {
    const Rect corners[] = {{0, 0, CORNER, CORNER},
                            {image.width() - CORNER, 0, CORNER, CORNER},
                            {0, image.height() - CORNER, CORNER, CORNER},
                            {image.width() - CORNER, image.height() - CORNER, CORNER, CORNER}};
    for (const auto& area : corners) {
        const auto same = image.count(area, [&](Rgb c) { return near(c, colour, FLAT_TOLERANCE); });
        if (same != static_cast<std::size_t>(CORNER * CORNER)) {
            return false;
        }
    }
    return true;
}

std::size_t card_pixels(const Image& image) {
    return image.count({0, 0, image.width(), image.height()}, [](Rgb c) { return c == DEMO_CARD; });
}

}  // namespace

bool shows_loading_page(const Image& image) {
    const Rect row = loading_row(image);
    // The row is centred, so its word lies right of the centre, beyond the window's own
    // placeholder ring (a 34-pixel ring at the centre, shown before the page is painted).
    const Rect word{image.width() / 2 + PLACEHOLDER_RING_REACH, row.y,
                    ROW_HALF_WIDTH - PLACEHOLDER_RING_REACH, row.height};
    return image.count_outside_not(row, background) == 0 &&
           image.count(word, light) >= MIN_TEXT_PIXELS;
}

bool shows_notice_on_loading_page(const Image& image) {
    const Rect row = loading_row(image);
    const Rect left{0, row.y, row.x, row.height};
    const Rect right{row.x + row.width, row.y, image.width() - row.x - row.width, row.height};
    return corners_are(image, PAGE_BACKGROUND) && image.count(left, light) >= MIN_TEXT_PIXELS &&
           image.count(right, light) >= MIN_TEXT_PIXELS;
}

bool shows_demo_page(const Image& image) {
    return corners_are(image, DEMO_BACKGROUND) && card_pixels(image) >= MIN_CARD_PIXELS;
}

bool shows_notice_on_demo_page(const Image& image) {
    const auto dark = [](Rgb c) { return near(c, DEMO_TEXT, DARK_TOLERANCE); };
    return corners_are(image, DEMO_BACKGROUND) && card_pixels(image) <= MAX_STRAY_CARD_PIXELS &&
           image.count({0, 0, image.width() / 2, NOTICE_BAND_HEIGHT}, dark) >= MIN_TEXT_PIXELS;
}

}  // namespace corvessa::e2e
