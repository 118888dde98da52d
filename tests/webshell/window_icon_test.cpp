// The window icon as the builder checks it for every engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "webshell/window_icon.hpp"

namespace webshell {
namespace {

// The side limits must be judged before the byte count. For 65536x65536 the product 2^32 would
// wrap to 0 in 32 bits, and for 0x80000000 a side the byte count 2^64 would wrap even in 64. A
// 0x32 icon with 0 bytes matches its product, so the size rule alone refuses it. 31x33 needs 4092
// bytes, so 4096 is wrong although it suits 32x32.
TEST(WindowIcon, TakesWidthTimesHeightRgbaPixelsOfAtMostTheLargestSide) {
    const struct {
        std::uint32_t width;
        std::uint32_t height;
        std::size_t bytes;
        std::string error;  // empty: usable
    } cases[] = {
        {32, 32, 32 * 32 * 4, ""},
        {1, 1, 4, ""},
        {4096, 2, 4096 * 2 * 4, ""},
        {2, 4096, 4096 * 2 * 4, ""},
        {32, 32, 12, "its 12 bytes are not 32x32 RGBA pixels"},
        {32, 32, 32 * 32 * 4 - 1, "its 4095 bytes are not 32x32 RGBA pixels"},
        {31, 33, 32 * 32 * 4, "its 4096 bytes are not 31x33 RGBA pixels"},
        {0x80000000U, 0x80000000U, 16,
         "its size 2147483648x2147483648 is not within 1 to 4096 pixels a side"},
        {32, 32, 32 * 32 * 3, "its 3072 bytes are not 32x32 RGBA pixels"},
        {0, 32, 0, "its size 0x32 is not within 1 to 4096 pixels a side"},
        {32, 0, 0, "its size 32x0 is not within 1 to 4096 pixels a side"},
        {4097, 1, 4097 * 4, "its size 4097x1 is not within 1 to 4096 pixels a side"},
        {65536, 65536, 16, "its size 65536x65536 is not within 1 to 4096 pixels a side"},
    };
    for (const auto& c : cases) {
        // The pixels are all zero, as the rows vary just the count and the sides.
        const std::vector<std::uint8_t> rgba(c.bytes);
        const auto checked = check_icon(Icon{rgba, c.width, c.height});
        if (c.error.empty()) {
            EXPECT_TRUE(checked.ok()) << c.width << "x" << c.height;
        } else {
            // Stops here if the icon was accepted, since there would be no error to read below.
            ASSERT_FALSE(checked.ok()) << c.width << "x" << c.height;
            EXPECT_EQ(checked.error().text, c.error);
        }
    }
}

}  // namespace
}  // namespace webshell
