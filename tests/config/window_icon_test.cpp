// The application icon on disk against the default window icon compiled into the record.

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "test_files.hpp"

namespace {

// One entry of an .ico directory.
struct IcoImage {
    unsigned width;
    unsigned height;
    unsigned bits_per_pixel;
    // A view into the buffer given to read_ico, not a copy, so that buffer must outlive the image.
    std::span<const std::uint8_t> data;
};

// Builds the value from the last byte down to the first, shifting what it has by 8 bits each time:
// bytes 00 01 give 1, then 1 << 8 | 0 = 256. Sizes up to 4 fit the result. A field that runs past
// the end throws, so callers can read headers without checking lengths first.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    if (at + size > bytes.size()) {
        throw std::out_of_range("truncated .ico");
    }
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

// ICONDIR (6 bytes: reserved 0, type 1, count) then one 16-byte ICONDIRENTRY per image.
std::vector<IcoImage> read_ico(std::span<const std::uint8_t> file) {
    if (little_endian(file, 0, 2) != 0 || little_endian(file, 2, 2) != 1) {
        throw std::runtime_error("not an .ico file");
    }
    const auto count = little_endian(file, 4, 2);
    std::vector<IcoImage> images;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Image 2 has its entry at 6 + 16 * 2 = 38.
        const std::size_t entry = 6 + 16 * i;
        const auto size = little_endian(file, entry + 8, 4);
        const auto offset = little_endian(file, entry + 12, 4);
        // Widened before adding, since two 32-bit values could wrap round and pass. The check must
        // come before subspan, which does not check its range itself.
        if (std::size_t{offset} + size > file.size()) {
            throw std::out_of_range("image outside the .ico");
        }
        // A width or height byte of 0 means 256.
        const auto dimension = [&](std::size_t at) {
            const auto value = little_endian(file, at, 1);
            return value == 0 ? 256u : value;
        };
        images.push_back({dimension(entry), dimension(entry + 1), little_endian(file, entry + 6, 2),
                          file.subspan(offset, size)});
    }
    return images;
}

bool is_png(std::span<const std::uint8_t> data) {
    static const std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size test comes first so that the comparison cannot read past the end; a bare signature
    // with nothing after it does not count.
    return data.size() > sizeof SIGNATURE &&
           std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), data.begin());
}

struct Decoded {
    unsigned width;
    unsigned height;
    std::vector<std::uint8_t> rgba;
};

// Decodes a PNG to 8-bit RGBA, rows from the top, with libpng's simplified interface.
Decoded decode_png(std::span<const std::uint8_t> data) {
    png_image image;
    // libpng requires the struct zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        throw std::runtime_error(std::string("png: ") + image.message);
    }
    // Must be set between the two read calls: the first fills in the file's own format, and
    // PNG_IMAGE_SIZE depends on this one. A 32x32 image then needs 32 * 32 * 4 = 4096 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, as the tests' indexing expects.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error(std::string("png: ") + image.message);
    }
    return {image.width, image.height, std::move(pixels)};
}

// Colour type and bit depth from the IHDR chunk, which follows the 8-byte signature.
std::pair<int, int> png_colour_type_and_depth(std::span<const std::uint8_t> data) {
    // signature 8, chunk length 4, "IHDR" 4, width 4, height 4, bit depth 1, colour type 1
    if (data.size() < 26) {
        throw std::out_of_range("truncated PNG");
    }
    // The depth is at 8 + 4 + 4 + 4 + 4 = 24 and the colour type after it, but the pair has the
    // colour type first.
    return {data[25], data[24]};
}

class ApplicationIcon : public testing::Test {
  protected:
    // Declared before images, which is initialised from it and keeps views into it.
    std::vector<std::uint8_t> file = read_source_file("icons/icon.ico");
    std::vector<IcoImage> images = read_ico(file);
};

TEST_F(ApplicationIcon, HoldsSixPngImagesOf32BitsInOrder) {
    const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
    // Fatal, because the loop indexes sizes by image number.
    ASSERT_EQ(images.size(), std::size(sizes));
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(images[i].width, sizes[i]);
        EXPECT_EQ(images[i].height, sizes[i]);
        EXPECT_EQ(images[i].bits_per_pixel, 32u);
        ASSERT_TRUE(is_png(images[i].data));
        // Checked on the raw header, since decode_png turns every image into 8-bit RGBA and would
        // hide another format.
        EXPECT_EQ(png_colour_type_and_depth(images[i].data),
                  std::make_pair(PNG_COLOR_TYPE_RGBA, 8));
        const auto decoded = decode_png(images[i].data);
        EXPECT_EQ(decoded.width, sizes[i]);
        EXPECT_EQ(decoded.height, sizes[i]);
        // Alpha is the fourth byte of each pixel, hence the start at 3.
        for (std::size_t p = 3; p < decoded.rgba.size(); p += 4) {
            ASSERT_EQ(decoded.rgba[p], 255) << "pixel " << p / 4 << " is not opaque";
        }
    }
}

TEST_F(ApplicationIcon, FirstImageIsTheDefaultWindowIcon) {
    ASSERT_FALSE(images.empty());
    const auto decoded = decode_png(images.front().data);
    const auto config = corvessa::build_configuration(corvessa::embedded_assets());
    const auto& icon = config.default_window_icon;

    ASSERT_EQ(decoded.width, icon.width);
    ASSERT_EQ(decoded.height, icon.height);
    // Fatal, so that the loop indexes both buffers within their bounds.
    ASSERT_EQ(decoded.rgba.size(), icon.rgba.size());
    for (std::size_t i = 0; i < icon.rgba.size(); ++i) {
        ASSERT_EQ(decoded.rgba[i], icon.rgba[i])
            << "pixel (" << (i / 4) % 32 << ", " << (i / 4) / 32 << ") channel " << i % 4;
    }
}

TEST(WindowIconPicture, ShowsTheThreeColoursOnNavy) {
    // The picture at 32 px: navy corners, teal ring, light triangle in the middle.
    const auto icon =
        corvessa::build_configuration(corvessa::embedded_assets()).default_window_icon;
    // Gives red, green and blue without alpha. In a 32-pixel-wide icon, (6, 16) starts at byte (16
    // * 32 + 6) * 4 = 2072.
    const auto pixel = [&](unsigned x, unsigned y) {
        const auto at = (y * icon.width + x) * 4;
        return std::vector<int>{icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0x0f, 0x17, 0x2a}));
    EXPECT_EQ(pixel(31, 31), (std::vector<int>{0x0f, 0x17, 0x2a}));
    // Left of the ring, at mid-height: r = 78/256 of the side, stroke 24/256.
    EXPECT_EQ(pixel(6, 16), (std::vector<int>{0x2d, 0xd4, 0xbf}));
    EXPECT_EQ(pixel(16, 16), (std::vector<int>{0xf1, 0xf5, 0xf9}));
}

}  // namespace
