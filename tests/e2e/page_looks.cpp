#include "page_looks.hpp"

namespace corvessa::e2e {
namespace {

// Room for the loading row (a 34-pixel spinner, a 12-pixel gap and one short word) at the
// centre, with a wide margin for the fonts of any machine.
constexpr int ROW_HALF_WIDTH = 200;
constexpr int ROW_HALF_HEIGHT = 60;
constexpr int FLAT_TOLERANCE = 2;    // a flat fill, give or take rounding
constexpr int LIGHT_TOLERANCE = 40;  // antialiased light strokes
constexpr std::size_t MIN_LIGHT_PIXELS = 20;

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

}  // namespace

bool shows_loading_page(const Image& image) {
    const Rect row = loading_row(image);
    return image.count_outside_not(row, background) == 0 &&
           image.count(row, light) >= MIN_LIGHT_PIXELS;
}

bool shows_notice_on_loading_page(const Image& image) {
    const Rect row = loading_row(image);
    const Rect left{0, row.y, row.x, row.height};
    const Rect right{row.x + row.width, row.y, image.width() - row.x - row.width, row.height};
    const int corner = 20;
    const Rect corners[] = {{0, 0, corner, corner},
                            {image.width() - corner, 0, corner, corner},
                            {0, image.height() - corner, corner, corner},
                            {image.width() - corner, image.height() - corner, corner, corner}};
    for (const auto& area : corners) {
        if (image.count(area, background) != static_cast<std::size_t>(corner * corner)) {
            return false;
        }
    }
    return image.count(left, light) >= MIN_LIGHT_PIXELS &&
           image.count(right, light) >= MIN_LIGHT_PIXELS;
}

}  // namespace corvessa::e2e
