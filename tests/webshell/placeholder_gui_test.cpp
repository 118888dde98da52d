// A window's own placeholder: on screen as soon as the window is, before the event loop has run,
// and gone once the first page has loaded or the web process is lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shell_harness.hpp"
#include "webshell/app.hpp"
#include "webshell/gtk/gobject_ptr.hpp"
#include "webshell/gtk/placeholder_gtk.hpp"

namespace webshell::testing {
namespace {

using gtk::adopt;
using gtk::make_placeholder;
using gtk::ref_sink;

// The three colours differ from each other, so a sampled pixel tells which part it belongs to, and
// the bytes within each differ, so swapped channels would fail the comparison.
constexpr Placeholder LOOK{.background = 0x102030, .ring = 0x405060, .arc = 0xa0b0c0};
// Has to stay equal to the background in GREEN_PAGE and different from the colours in LOOK, since
// tests tell page and placeholder apart by it.
constexpr std::uint32_t PAGE_COLOUR = 0x20c040;
constexpr std::string_view GREEN_PAGE =
    "<!doctype html><title>green</title><body style=\"background:#20c040\"></body>";

// The ring's radius at the middle of its stroke, in pixels, with the stroke 3 pixels wide: the
// pixel rows at centre - 16 and centre + 15 lie wholly inside the stroke.
constexpr int RING_TOP = -16;
// Pixel row n spans n to n + 1, hence 15 and not 16: row +15 reaches as far below the centre as
// row -16 does above it.
constexpr int RING_BOTTOM = 15;

// Colours are packed as 0xRRGGBB, the form LOOK and PAGE_COLOUR use, so they compare directly.
struct Sample {
    std::uint32_t corner = 0;
    std::uint32_t centre = 0;
    std::uint32_t ring_top = 0;
    std::uint32_t ring_bottom = 0;
};

// Reads `widget`'s window back from the X server. UI thread.
std::optional<Sample> sample_screen(GtkWidget* widget) {
    // Null until the widget is realized; callers then get no sample.
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr) {
        return std::nullopt;
    }
    // Every drawing request has reached the server before the pixels are read.
    gdk_display_sync(gdk_window_get_display(window));
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    auto shot = adopt(gdk_pixbuf_get_from_window(window, 0, 0, width, height));
    if (!shot) {
        return std::nullopt;
    }
    // Rows are stepped by the rowstride because they may be padded, and pixels by the channel
    // count because there may be an alpha byte, which is ignored.
    const auto pixel = [&](int x, int y) {
        const guint8* p = gdk_pixbuf_read_pixels(shot.get()) +
                          y * gdk_pixbuf_get_rowstride(shot.get()) +
                          x * gdk_pixbuf_get_n_channels(shot.get());
        return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
               p[2];
    };
    // For a 400 x 300 window the centre is (200, 150), and the ring is sampled at rows 134 and
    // 165.
    const int x = width / 2;
    const int y = height / 2;
    // The points are not clipped, so the window must be at least 6 pixels wide and 32 high.
    return Sample{pixel(5, 5), pixel(x, y), pixel(x, y + RING_TOP), pixel(x, y + RING_BOTTOM)};
}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void expect_placeholder(const std::optional<Sample>& seen) {
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->corner, LOOK.background);
    EXPECT_EQ(seen->centre, LOOK.background);
    // The arc is expected over the ring's top and the bare ring at its bottom, so this holds for a
    // placeholder in its starting position.
    EXPECT_EQ(seen->ring_top, LOOK.arc);
    EXPECT_EQ(seen->ring_bottom, LOOK.ring);
}

TEST(PlaceholderGui, IsOnScreenBeforeTheLoopRuns) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    auto window = ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(GTK_WINDOW(window.get()), 400, 300);
    gtk_container_add(GTK_CONTAINER(window.get()), make_placeholder(LOOK));
    // The test itself never iterates the main loop, so the pixels sampled next must have been
    // drawn within this call.
    gtk::show_and_paint_now(window.get());
    expect_placeholder(sample_screen(window.get()));
    // GTK keeps its own reference to a toplevel, so dropping ours would not close the window.
    gtk_widget_destroy(window.get());
}

// The load events are emitted in order, then the loss of the process if set; `gone` is the state
// expected after all of them.
struct LoadCase {
    const char* name;
    std::vector<WebKitLoadEvent> loads;
    bool web_process_lost;
    bool gone;
};

TEST(PlaceholderGui, GoesOnceTheFirstPageHasLoadedOrTheWebProcessIsLost) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const std::vector<LoadCase> cases{
        {"nothing yet", {}, false, false},
        {"started", {WEBKIT_LOAD_STARTED}, false, false},
        {"committed", {WEBKIT_LOAD_STARTED, WEBKIT_LOAD_COMMITTED}, false, false},
        {"finished",
         {WEBKIT_LOAD_STARTED, WEBKIT_LOAD_COMMITTED, WEBKIT_LOAD_FINISHED},
         false,
         true},
        {"finished twice", {WEBKIT_LOAD_FINISHED, WEBKIT_LOAD_FINISHED}, false, true},
        {"web process lost", {WEBKIT_LOAD_STARTED}, true, true},
        {"lost after finishing", {WEBKIT_LOAD_FINISHED}, true, true},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        auto view = ref_sink(WEBKIT_WEB_VIEW(webkit_web_view_new()));
        // Our reference keeps the widget's memory valid after it is destroyed, so the calls below
        // may still use the pointer.
        auto placeholder = ref_sink(make_placeholder(LOOK));
        bool destroyed = false;
        g_signal_connect(placeholder.get(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                             *static_cast<bool*>(flag) = true;
                         }),
                         &destroyed);
        gtk::remove_placeholder_when_painted(view.get(), placeholder.get());
        // Signals are emitted by hand and handled synchronously, with no page loading. In
        // "finished twice" the second event arrives when the placeholder is already gone and must
        // do no harm.
        for (const auto event : one.loads) {
            g_signal_emit_by_name(view.get(), "load-changed", event);
        }
        if (one.web_process_lost) {
            g_signal_emit_by_name(view.get(), "web-process-terminated", WEBKIT_WEB_PROCESS_CRASHED);
        }
        EXPECT_EQ(destroyed, one.gone);
        if (!destroyed) {
            gtk_widget_destroy(placeholder.get());
        }
        // Disposing a widget can emit "destroy" again, and `destroyed` goes out of scope before
        // `placeholder` releases its reference, so the handler must be disconnected first.
        g_signal_handlers_disconnect_matched(placeholder.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                             nullptr, &destroyed);
    }
}

TEST(PlaceholderGui, AWindowShowsItFromItsBuildUntilItsPageIsPainted) {
    std::optional<Sample> at_build;
    std::optional<Sample> at_page;
    const auto open = [&](App& app) {
        auto window = WindowBuilder(app, "main", AppPage{"index.html"})
                          .inner_size(400, 300)
                          .placeholder(LOOK)
                          .build();
        if (window) {
            // Still inside the setup hook: the event loop has not run since the window was built.
            at_build = sample_screen(GTK_WIDGET(native_window(window.value())));
        }
        return window;
    };
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "green"));
        // The title can change before the page is painted, so the screen is polled. The centre
        // suits this: under the placeholder it shows LOOK.background, never the page's colour.
        ASSERT_TRUE(wait_until([&] {
            at_page = on_ui([&] { return sample_screen(GTK_WIDGET(native_window(window))); });
            return at_page && at_page->centre == PAGE_COLOUR;
        }));
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", GREEN_PAGE}}), open, drive).ok());

    expect_placeholder(at_build);
    ASSERT_TRUE(at_page.has_value());
    // The page everywhere: the placeholder's ring is gone with it.
    EXPECT_EQ(at_page->corner, PAGE_COLOUR);
    // With the placeholder still on top, these two points would show LOOK.arc and LOOK.ring.
    EXPECT_EQ(at_page->ring_top, PAGE_COLOUR);
    EXPECT_EQ(at_page->ring_bottom, PAGE_COLOUR);
}

}  // namespace
}  // namespace webshell::testing
