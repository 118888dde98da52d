// The window icon made from compiled-in RGBA pixels: the system's icon holds exactly those
// pixels, alpha included; pixels that do not match the size make no icon.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "webshell/win32/window_icon_win32.hpp"

namespace webshell::win32 {
namespace {

// Distinct values in every channel of every pixel, alpha included.
std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const auto pixel = static_cast<std::uint8_t>(i / 4);
        rgba[i + 0] = pixel;
        rgba[i + 1] = static_cast<std::uint8_t>(255 - pixel);
        rgba[i + 2] = static_cast<std::uint8_t>(pixel ^ 0x5A);
        rgba[i + 3] = static_cast<std::uint8_t>(128 + pixel % 128);
    }
    return rgba;
}

// The icon's colour bitmap read back as RGBA, rows from top to bottom.
std::vector<std::uint8_t> read_back(HICON icon, int& width, int& height) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return {};
    }
    BitmapHandle colour{info.hbmColor};
    BitmapHandle mask{info.hbmMask};
    BITMAP bitmap{};
    GetObjectW(colour.get(), sizeof bitmap, &bitmap);
    width = bitmap.bmWidth;
    height = bitmap.bmHeight;
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = width;
    request.bmiHeader.biHeight = -height;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    const HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, static_cast<HBITMAP>(colour.get()), 0,
                               static_cast<UINT>(height), bgra.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) {
        return {};
    }
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        std::swap(bgra[i], bgra[i + 2]);
    }
    return bgra;
}

TEST(WindowIcon, HoldsExactlyThePixelsWithTheirAlpha) {
    const auto rgba = pattern(32, 32);
    auto icon = icon_from_pixels(Icon{rgba, 32, 32});
    ASSERT_TRUE(icon.ok()) << icon.error().text;
    int width = 0;
    int height = 0;
    EXPECT_EQ(read_back(icon.value().get(), width, height), rgba);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
}

TEST(WindowIcon, NonSquareSizesKeepTheirRowOrder) {
    const auto rgba = pattern(5, 3);
    auto icon = icon_from_pixels(Icon{rgba, 5, 3});
    ASSERT_TRUE(icon.ok()) << icon.error().text;
    int width = 0;
    int height = 0;
    EXPECT_EQ(read_back(icon.value().get(), width, height), rgba);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
}

// The builder checks the icon's size and pixels before any engine sees it (check_icon, whose cases
// run here too in the core's tests); what is left to the engine is an icon without pixels.
TEST(WindowIcon, NoPixelsMakeNoIcon) {
    const auto icon = icon_from_pixels(Icon{{}, 0, 0});
    ASSERT_FALSE(icon.ok());
    EXPECT_EQ(icon.error().text, "the window icon has no pixels");
}

}  // namespace
}  // namespace webshell::win32
