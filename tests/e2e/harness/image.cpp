/*
 * Keeps an RGB picture in memory, counts its pixels by a caller's colour predicate and dumps it to
 * disk for debugging. The constructor ties the pixel count to the size, which the counting loops
 * and the dump then rely on. Pixels are stored row by row, the order the dump writes them in.
 */
#include "harness/image.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "harness/subprocess.hpp"

namespace corvessa::e2e {

// High nibble first, so {255, 128, 0} prints as #ff8000.
void PrintTo(const Rgb& colour, std::ostream* out) {
    constexpr char DIGITS[] = "0123456789abcdef";
    *out << '#';
    for (const auto channel : {colour.r, colour.g, colour.b}) {
        *out << DIGITS[channel >> 4] << DIGITS[channel & 0xf];
    }
}

// Channels are compared separately and the bound is inclusive: with tolerance 8, 100 matches 108
// but not 109.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

Image::Image(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // Signs are tested first because a negative size would cast to a huge one; widening before
    // multiplying avoids int overflow.
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("Image: pixel count does not match the size");
    }
}

std::size_t Image::count(const Rect& area, const std::function<bool(Rgb)>& match) const {
    std::size_t matches = 0;
    // Clipped to the picture: x = -5 with width 10 visits columns 0 to 4.
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, height_); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, width_); ++x) {
            matches += match(at(x, y)) ? 1 : 0;
        }
    }
    return matches;
}

std::size_t Image::count_outside_not(const Rect& hole,
                                     const std::function<bool(Rgb)>& match) const {
    std::size_t misses = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // Zero misses means everything outside the hole matches; match is not called inside
            // it.
            misses += (!hole.contains(x, y) && !match(at(x, y))) ? 1 : 0;
        }
    }
    return misses;
}

void Image::save(const std::filesystem::path& png_path) const {
    auto ppm_path = png_path;
    ppm_path.replace_extension(".ppm");
    {
        // The inner scope closes the file, flushing it before convert reads it.
        std::ofstream file(ppm_path, std::ios::binary);
        file << "P6\n" << width_ << ' ' << height_ << "\n255\n";
        for (const auto& pixel : pixels_) {
            file.put(static_cast<char>(pixel.r));
            file.put(static_cast<char>(pixel.g));
            file.put(static_cast<char>(pixel.b));
        }
    }
    if (!find_program("convert")) {
        return;
    }
    SpawnOptions convert;
    convert.argv = {"convert", ppm_path.string(), png_path.string()};
    convert.env = current_environment();
    try {
        // The PPM is deleted only once convert succeeds.
        if (run_to_end(convert, std::chrono::seconds(30)).status.exited_with(0)) {
            std::error_code ignored;
            std::filesystem::remove(ppm_path, ignored);
        }
    } catch (const std::exception&) {
        // The PPM stays; a debugging aid must not fail the test.
    }
}

}  // namespace corvessa::e2e
