// The script bridge on a real webview: calls from pages are answered, refused or not found, and
// judged by the page the shell committed, never by what the page says about itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_gui_support.hpp"
#include "bridge_test_support.hpp"
#include "shell_harness.hpp"
#include "test_http_server.hpp"
#include "webshell/app.hpp"
#include "x11_geometry.hpp"

namespace webshell::testing {
namespace {

constexpr std::string_view INDEX = "<!doctype html><title>index</title><p>index</p>";

Config bridge_config() {
    Config config = test_config({{"/index.html", INDEX}});
    config.permissions = main_window_tables();
    return config;
}

// The main window at 640 x 480.
os::Result<Window> open_sized_window(App& app) {
    return WindowBuilder(app, "main", AppPage{"index.html"}).inner_size(640, 480).build();
}

struct PageCall {
    const char* message;
    std::string expected;
};

TEST(Bridge, AnswersGrantedCallsAndRefusesTheOthersWithTheirMessages) {
    const auto open = [](App& app) {
        return WindowBuilder(app, "main", AppPage{"index.html"})
            .title("Bridge test")
            .inner_size(640, 480)
            .build();
    };
    const auto drive = [](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        const PageCall calls[] = {
            {R"({cmd: "app.name", args: {}, id: 1})", R"(resolved "shelltest")"},
            {R"({cmd: "window.title", args: {}, id: 2})", R"(resolved "Bridge test")"},
            {R"({cmd: "path.join", args: {paths: ["a", "b"]}, id: 3})", R"(resolved "a/b")"},
            {R"({cmd: "window.set_title", args: {title: "x"}, id: 4})",
             "rejected Command window.set_title not allowed by ACL"},
            {R"({cmd: "log.write", args: {level: 1, message: "hi"}, id: 5})",
             "rejected Command log.write not allowed by ACL"},
            {R"({cmd: "frobnicate", args: {}, id: 6})", "rejected Command frobnicate not found"},
            {R"({cmd: "event.listen", args: {event: "x"}, id: 7})",
             "rejected Command event.listen not found"},
            {R"("window.inner_size")",
             "rejected Invalid call: expected an object with the command's name in \"cmd\""},
            {R"({cmd: "path.dirname", args: {path: "/"}, id: 8})",
             "rejected Invalid arguments for command path.dirname: \"/\" has no parent"},
        };
        for (const auto& [message, expected] : calls) {
            EXPECT_EQ(call_from_page(window, message), expected) << message;
        }
        // Nothing but the engine's channel: the shell put no global of its own into the page.
        EXPECT_EQ(shell_like_globals(window), "[]");
    };
    ASSERT_TRUE(run_in_window(bridge_config(), open, drive).ok());
}

// The size a page reads is the one the X server has, in physical pixels at scale 1.
TEST(Bridge, GeometryIsWhatTheDisplayReports) {
    const auto drive = [](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        // Mapped and sized by the X server before the page reads anything.
        ASSERT_TRUE(wait_until([&] {
            return on_ui([&] { return read_x11_geometry(native_window(window)).width; }) == 640;
        }));
        const X11Geometry geometry =
            on_ui([&] { return read_x11_geometry(native_window(window)); });
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.inner_size", args: {}, id: 1})"),
                  "resolved {\"height\":" + std::to_string(geometry.height) +
                      ",\"width\":" + std::to_string(geometry.width) + "}");
        EXPECT_EQ(geometry.width, 640);
        EXPECT_EQ(geometry.height, 480);
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.scale_factor", args: {}, id: 2})"),
                  "resolved 1");
        EXPECT_EQ(call_from_page(window, R"({cmd: "webview.size", args: {}, id: 3})"),
                  R"(resolved {"height":480,"width":640})");
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.is_visible", args: {}, id: 4})"),
                  "resolved true");
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.is_maximized", args: {}, id: 5})"),
                  "resolved false");
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.get_all_windows", args: {}, id: 6})"),
                  R"(resolved ["main"])");
    };
    ASSERT_TRUE(run_in_window(bridge_config(), open_sized_window, drive).ok());
}

// A remote page that claims, in every way a message could, to be the application's own page is
// still remote; back on the application's page the same call is granted again.
TEST(Bridge, TheOriginIsThatOfTheCommittedPage) {
    TestHttpServer server({{"/claims.html",
                            {200, "",
                             "<!doctype html><title>claims</title><script>"
                             "window.webkit.messageHandlers.corvessa.postMessage({"
                             "cmd: 'window.inner_size', args: {}, id: 1, "
                             "origin: 'corvessa://localhost', "
                             "url: 'corvessa://localhost/index.html', label: 'main'})"
                             ".then(v => { document.title = 'claims resolved ' + "
                             "JSON.stringify(v); }, "
                             "e => { document.title = 'claims rejected ' + e.message; });"
                             "</script>"}}});
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        const char* inner_size = R"({cmd: "window.inner_size", args: {}, id: 1})";
        EXPECT_EQ(call_from_page(window, inner_size), R"(resolved {"height":480,"width":640})");

        ASSERT_TRUE(window.navigate(server.url("/claims.html")).ok());
        EXPECT_TRUE(
            wait_for_title(window, "claims rejected Command window.inner_size not allowed by ACL"));
        EXPECT_EQ(call_from_page(window, inner_size),
                  "rejected Command window.inner_size not allowed by ACL");
        EXPECT_EQ(call_from_page(window, R"({cmd: "frobnicate", args: {}, id: 2})"),
                  "rejected Command frobnicate not found");
        EXPECT_EQ(shell_like_globals(window), "[]");

        ASSERT_TRUE(window.navigate("corvessa://localhost/index.html").ok());
        ASSERT_TRUE(wait_for_title(window, "index"));
        EXPECT_EQ(call_from_page(window, inner_size), R"(resolved {"height":480,"width":640})");
    };
    ASSERT_TRUE(run_in_window(bridge_config(), open_sized_window, drive).ok());
}

// The grants name the window labelled "main"; another window gets nothing, even on the
// application's own page.
TEST(Bridge, AWindowWithAnotherLabelIsRefused) {
    const auto open = [](App& app) {
        return WindowBuilder(app, "settings", AppPage{"index.html"}).build();
    };
    const auto drive = [](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.inner_size", args: {}, id: 1})"),
                  "rejected Command window.inner_size not allowed by ACL");
        EXPECT_EQ(call_from_page(window, R"({cmd: "app.name", args: {}, id: 2})"),
                  "rejected Command app.name not allowed by ACL");
    };
    ASSERT_TRUE(run_in_window(bridge_config(), open, drive).ok());
}

}  // namespace
}  // namespace webshell::testing
