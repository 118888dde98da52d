#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace corvessa::e2e {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static constexpr Rgb hex(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value)};
    }
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

void PrintTo(const Rgb& colour, std::ostream* out);

// Whether no channel of `a` differs from `b` by more than `tolerance`.
bool near(Rgb a, Rgb b, int tolerance);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// A screenshot: width x height pixels, row by row. A plain value.
class Image {
  public:
    Image(int width, int height, std::vector<Rgb> pixels);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    // Pixels inside `area` (clipped to the image) for which `match` holds.
    std::size_t count(const Rect& area, const std::function<bool(Rgb)>& match) const;
    // Pixels of the whole image outside `hole` for which `match` does not hold.
    std::size_t count_outside_not(const Rect& hole, const std::function<bool(Rgb)>& match) const;

    bool operator==(const Image&) const = default;

    // Writes a binary PPM; then a PNG beside it when ImageMagick's `convert` is there.
    void save(const std::filesystem::path& png_path) const;

  private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

}  // namespace corvessa::e2e
