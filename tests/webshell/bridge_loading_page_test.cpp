// The real loading page in a main window built as the setup hook builds it, on the real
// configuration record and its grants: what the page may call, and what it may not, before and
// after the window has moved on to a page of the backend's host.
//
// The shell itself offers no way to run a script in its loading page (the page has none, and the
// shell reads no option or variable that could add one), so this is driven here, where the test
// owns the window, rather than through the built executable.

#include <gtest/gtest.h>

#include <string>

#include "bridge_gui_support.hpp"
#include "config/configuration.hpp"
#include "shell/navigation_filter.hpp"
#include "shell/setup_hook.hpp"
#include "shell_harness.hpp"
#include "test_http_server.hpp"
#include "webshell/app.hpp"

namespace webshell::testing {
namespace {

constexpr const char* INNER_SIZE = R"({cmd: "window.inner_size", args: {}, id: 1})";
constexpr const char* SET_TITLE = R"({cmd: "window.set_title", args: {title: "Hijacked"}, id: 2})";
constexpr const char* LOG_WRITE =
    R"({cmd: "log.write", args: {level: 1, message: "from the page"}, id: 3})";

// The main window as the setup hook builds it; the hook itself would also launch the backend.
os::Result<Window> build_main_window(App& app) {
    return WindowBuilder(app, std::string(corvessa::MAIN_WINDOW_LABEL), AppPage{"index.html"})
        .title("Corvessa")
        .inner_size(1280, 800)
        .min_inner_size(960, 600)
        .on_navigation(corvessa::allow_navigation)
        .build();
}

TEST(LoadingPageCalls, TheLoadingPageReadsItsWindowAndTheBackendsPageGetsNothing) {
    TestHttpServer backend({{"/", {200, "", "<!doctype html><title>backend</title><p>app</p>"}}});
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_until([&] {
            return page_uri(window) == "corvessa://localhost/index.html" &&
                   page_title(window) == "Corvessa";
        }));
        EXPECT_EQ(call_from_page(window, INNER_SIZE), R"(resolved {"height":800,"width":1280})");
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.scale_factor", args: {}, id: 4})"),
                  "resolved 1");
        EXPECT_EQ(call_from_page(window, R"({cmd: "app.name", args: {}, id: 5})"),
                  R"(resolved "corvessa")");
        EXPECT_EQ(call_from_page(window, R"({cmd: "app.version", args: {}, id: 6})"),
                  R"(resolved "2.4.2")");
        EXPECT_EQ(call_from_page(window, R"({cmd: "app.identifier", args: {}, id: 7})"),
                  R"(resolved "com.corvessa.app")");
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.title", args: {}, id: 8})"),
                  R"(resolved "Corvessa")");
        EXPECT_EQ(call_from_page(window, SET_TITLE),
                  "rejected Command window.set_title not allowed by ACL");
        EXPECT_EQ(call_from_page(window, LOG_WRITE),
                  "rejected Command log.write not allowed by ACL");
        // Creating a tray icon is granted, but the shell offers no tray.
        EXPECT_EQ(call_from_page(window, R"({cmd: "tray.new", args: {}, id: 9})"),
                  "rejected Command tray.new not found");
        EXPECT_EQ(shell_like_globals(window), "[]");
        EXPECT_EQ(on_ui([&] {
                      const char* title = gtk_window_get_title(native_window(window));
                      return std::string(title != nullptr ? title : "");
                  }),
                  "Corvessa");

        // The supervisor's navigation, to the backend's host (on a port of the test's own).
        ASSERT_TRUE(window.navigate(backend.url("/")).ok());
        ASSERT_TRUE(wait_for_title(window, "backend"));
        EXPECT_EQ(call_from_page(window, INNER_SIZE),
                  "rejected Command window.inner_size not allowed by ACL");
        EXPECT_EQ(call_from_page(window, R"({cmd: "app.name", args: {}, id: 5})"),
                  "rejected Command app.name not allowed by ACL");
        EXPECT_EQ(call_from_page(window, SET_TITLE),
                  "rejected Command window.set_title not allowed by ACL");
        EXPECT_EQ(call_from_page(window, LOG_WRITE),
                  "rejected Command log.write not allowed by ACL");
        EXPECT_EQ(shell_like_globals(window), "[]");
    };
    ASSERT_TRUE(run_in_window(corvessa::build_configuration(corvessa::embedded_assets()),
                              build_main_window, drive)
                    .ok());
}

}  // namespace
}  // namespace webshell::testing
