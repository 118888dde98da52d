// What a built window is: title, sizes as the window manager sees them, the default icon and the
// start page. The builder's refusals need no display: app_core_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shell_harness.hpp"
#include "webshell/app.hpp"
#include "x11_geometry.hpp"

namespace webshell::testing {
namespace {

constexpr std::string_view INDEX = "<!doctype html><title>index</title><p>index</p>";

// Plain copies of what the window showed, so the test can check them after the window and its GTK
// objects are gone.
struct Observed {
    std::string title;
    int inner_width = 0;
    int inner_height = 0;
    long min_width = -1;  // from WM_NORMAL_HINTS; -1 when the hint is absent
    long min_height = -1;
    std::vector<std::uint8_t> icon;  // RGBA rows, as the window carries them
    int icon_width = 0;
    int icon_height = 0;
};

// Collects everything in a single task on the UI thread, where GTK calls belong, so the values
// belong to one moment.
Observed observe(const Window& window) {
    return on_ui([window] {
        Observed seen;
        GtkWindow* native = native_window(window);
        // GTK returns null for a window without a title, and a std::string must not be built from
        // null.
        seen.title = gtk_window_get_title(native) != nullptr ? gtk_window_get_title(native) : "";

        const X11Geometry geometry = read_x11_geometry(native);
        seen.inner_width = geometry.width;
        seen.inner_height = geometry.height;
        seen.min_width = geometry.min_width;
        seen.min_height = geometry.min_height;

        // Without an icon the sizes stay 0 and the pixels empty, which is how a test recognises a
        // window that has none.
        if (GdkPixbuf* icon = gtk_window_get_icon(native)) {
            seen.icon_width = gdk_pixbuf_get_width(icon);
            seen.icon_height = gdk_pixbuf_get_height(icon);
            // Rows may be padded at the end, so they are copied one at a time and without the
            // padding. At four bytes per pixel, a row of a 32 pixel wide icon gives 128 bytes, and
            // 32 rows give 4096. The icon must have an alpha channel for this to hold.
            const int stride = gdk_pixbuf_get_rowstride(icon);
            const guint8* pixels = gdk_pixbuf_read_pixels(icon);
            for (int y = 0; y < seen.icon_height; ++y) {
                seen.icon.insert(seen.icon.end(), pixels + y * stride,
                                 pixels + y * stride + seen.icon_width * 4);
            }
        }
        return seen;
    });
}

TEST(WindowSettings, TitleSizesIconAndStartPageReachTheWindow) {
    // Stays empty when drive stops at a failed ASSERT, so missing observations are not mistaken
    // for zero values.
    std::optional<Observed> seen;
    std::string start_uri;
    const auto open = [](App& app) {
        return WindowBuilder(app, "main", AppPage{"index.html"})
            .title("Shell Test")
            .inner_size(1280, 800)
            .min_inner_size(960, 600)
            .build();
    };
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        // Mapped and configured once the page has loaded; wait for the real size anyway.
        ASSERT_TRUE(wait_until([&] { return observe(window).inner_width == 1280; }));
        // Observed anew once the width is right, so that all the values come from after the
        // resize.
        seen = observe(window);
        start_uri = page_uri(window);
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX}}), open, drive).ok());

    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->title, "Shell Test");
    // Xvfb's scale factor is 1: logical and physical pixels agree.
    EXPECT_EQ(seen->inner_width, 1280);
    EXPECT_EQ(seen->inner_height, 800);
    EXPECT_EQ(seen->min_width, 960);
    EXPECT_EQ(seen->min_height, 600);
    EXPECT_EQ(start_uri, "corvessa://localhost/index.html");
    ASSERT_EQ(seen->icon_width, 32);
    ASSERT_EQ(seen->icon_height, 32);
    const auto expected = test_icon_pixels();
    // With both ends given, std::equal compares the lengths too: too few pixels fail the test
    // instead of being read past their end.
    EXPECT_TRUE(std::equal(seen->icon.begin(), seen->icon.end(), expected.begin(), expected.end()));
}

TEST(WindowSettings, AnUnusableDefaultIconLeavesWindowsWithoutOne) {
    // 12 bytes are 3 RGBA pixels, while the 32 by 32 icon declared below needs 4096 bytes. Static
    // storage keeps them alive for the whole run, even if Icon only refers to them.
    static constexpr std::array<std::uint8_t, 12> TOO_FEW{};
    std::optional<Observed> seen;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        seen = observe(window);
    };
    auto config = test_config({{"/index.html", INDEX}});
    config.default_window_icon = Icon{TOO_FEW, 32, 32};
    // The run itself must succeed: an unusable icon is no reason to refuse the window.
    ASSERT_TRUE(run_in_window(std::move(config), open_main_window, drive).ok());
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->icon_width, 0);
}

// One app, one page at a time, and no way back to a page kept for it: the web context is a
// document viewer's, which keeps no back-forward cache of pages and a small memory cache.
TEST(WindowSettings, TheWebContextKeepsNoPagesToGoBackTo) {
    std::optional<WebKitCacheModel> model;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        model = on_ui([&] {
            return webkit_web_context_get_cache_model(
                webkit_web_view_get_context(native_web_view(window)));
        });
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX}}), open_main_window, drive).ok());
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(*model, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace
}  // namespace webshell::testing
