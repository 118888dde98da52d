// The main window's size arithmetic at the DPIs of common scale factors: 100 %, 150 %, 200 %.

#include <gtest/gtest.h>

#include "webshell/win32/window_metrics_win32.hpp"

namespace webshell::win32 {
namespace {

constexpr DWORD STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD EX_STYLE = 0;

struct DpiCase {
    UINT dpi;
    PixelSize inner;    // 1280 × 800 logical
    PixelSize minimum;  // 960 × 600 logical
};

class AtDpi : public ::testing::TestWithParam<DpiCase> {};

// The frame and title bar that AdjustWindowRectExForDpi adds around a client area at `dpi`.
PixelSize frame_at(UINT dpi) {
    RECT rect{0, 0, 0, 0};
    EXPECT_TRUE(AdjustWindowRectExForDpi(&rect, STYLE, FALSE, EX_STYLE, dpi));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

TEST_P(AtDpi, InnerAndMinimumSizesAreScaledAndTheFrameIsAddedAtThatDpi) {
    const DpiCase& c = GetParam();
    EXPECT_EQ(to_physical(1280, 800, c.dpi), c.inner);
    EXPECT_EQ(to_physical(960, 600, c.dpi), c.minimum);

    const PixelSize frame = frame_at(c.dpi);
    EXPECT_GT(frame.width, 0);
    EXPECT_GT(frame.height, frame.width);  // the title bar
    EXPECT_EQ(outer_size_for_client(c.inner, STYLE, EX_STYLE, c.dpi),
              (PixelSize{c.inner.width + frame.width, c.inner.height + frame.height}));

    MINMAXINFO info{};
    info.ptMaxTrackSize = {12345, 6789};
    set_min_track_size(info, 960, 600, STYLE, EX_STYLE, c.dpi);
    EXPECT_EQ(info.ptMinTrackSize.x, c.minimum.width + frame.width);
    EXPECT_EQ(info.ptMinTrackSize.y, c.minimum.height + frame.height);
    // Nothing else is limited: no maximum size.
    EXPECT_EQ(info.ptMaxTrackSize.x, 12345);
    EXPECT_EQ(info.ptMaxTrackSize.y, 6789);
}

INSTANTIATE_TEST_SUITE_P(CommonScaleFactors, AtDpi,
                         ::testing::Values(DpiCase{96, {1280, 800}, {960, 600}},
                                           DpiCase{144, {1920, 1200}, {1440, 900}},
                                           DpiCase{192, {2560, 1600}, {1920, 1200}}),
                         [](const auto& param_info) {
                             return "dpi" + std::to_string(param_info.param.dpi);
                         });

TEST(WindowMetrics, FramesGrowWithTheDpi) {
    const PixelSize at96 = frame_at(96);
    const PixelSize at192 = frame_at(192);
    EXPECT_GT(at192.width, at96.width);
    EXPECT_GT(at192.height, at96.height);
}

TEST(WindowMetrics, FractionalLogicalSizesRoundToTheNearestPixel) {
    EXPECT_EQ(to_physical(100.4, 96), 100);
    EXPECT_EQ(to_physical(100.5, 96), 101);
    EXPECT_EQ(to_physical(1, 120), 1);  // 1.25
    EXPECT_EQ(to_physical(3, 120), 4);  // 3.75
    EXPECT_EQ(to_physical(0, 192), 0);
}

// A real window at the system's DPI: the outer size that the arithmetic gives yields exactly the
// wanted client area. (Small enough for any screen: windows are kept within it.)
TEST(WindowMetrics, AWindowOfTheComputedOuterSizeHasTheWantedClientArea) {
    const UINT dpi = GetDpiForSystem();
    const PixelSize inner = to_physical(480, 300, dpi);
    const PixelSize outer = outer_size_for_client(inner, STYLE, EX_STYLE, dpi);
    const HWND window = CreateWindowExW(EX_STYLE, L"STATIC", L"metrics", STYLE, 0, 0, outer.width,
                                        outer.height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    DestroyWindow(window);
    EXPECT_EQ((PixelSize{client.right - client.left, client.bottom - client.top}), inner);
}

}  // namespace
}  // namespace webshell::win32
