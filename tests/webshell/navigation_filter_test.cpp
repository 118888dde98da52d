// The navigation filter on every kind of navigation a page can start, server redirects included,
// and pages that try to open windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "shell_harness.hpp"
#include "test_http_server.hpp"
#include "webshell/app.hpp"
#include "webshell/app_state.hpp"

namespace webshell::testing {
namespace {

constexpr std::string_view INDEX = "<!doctype html><title>index</title><p>index</p>";
constexpr std::string_view OTHER = "<!doctype html><title>other</title><p>other</p>";

// Allows the app scheme and 127.0.0.1, except paths under /forbidden; remembers what it saw.
class RecordingFilter {
  public:
    bool operator()(const Url& url) {
        const std::lock_guard lock(mutex_);
        seen_.push_back(url.text);
        if (url.scheme == "corvessa") {
            return true;
        }
        return url.host == "127.0.0.1" && url.path.rfind("/forbidden", 0) != 0;
    }
    bool saw(const std::string& text) const {
        const std::lock_guard lock(mutex_);
        return std::find(seen_.begin(), seen_.end(), text) != seen_.end();
    }
    // A form sent with GET adds its (here empty) query to the address.
    bool saw_starting_with(const std::string& prefix) const {
        const std::lock_guard lock(mutex_);
        return std::any_of(seen_.begin(), seen_.end(),
                           [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
    }
    std::size_t count(const std::string& text) const {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(seen_.begin(), seen_.end(), text));
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// The main window, on the application's index.html, with `filter` as its navigation filter.
OpenWindow open_filtered(RecordingFilter& filter) {
    return [&filter](App& app) {
        return WindowBuilder(app, "main", AppPage{"index.html"})
            .on_navigation([&filter](const Url& url) { return filter(url); })
            .build();
    };
}

// A script that starts a navigation to `url` in one of the ways a page can.
struct NavigationKind {
    const char* name;
    std::string (*script)(const std::string& url);
};

const NavigationKind NAVIGATION_KINDS[] = {
    {"link click",
     [](const std::string& url) {
         return "const a = document.createElement('a'); a.href = '" + url +
                "'; document.body.appendChild(a); a.click()";
     }},
    {"script", [](const std::string& url) { return "location.assign('" + url + "')"; }},
    {"form",
     [](const std::string& url) {
         return "const f = document.createElement('form'); f.method = 'get'; f.action = '" + url +
                "'; document.body.appendChild(f); f.submit()";
     }},
    {"meta refresh",
     [](const std::string& url) {
         return "const m = document.createElement('meta'); m.httpEquiv = 'refresh'; "
                "m.content = '0;url=" +
                url + "'; document.head.appendChild(m)";
     }},
};

// Every page committed in the main frame, in order. UI thread.
void record_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(view);
        static_cast<std::vector<std::string>*>(data)->push_back(uri != nullptr ? uri : "");
    }
}

TEST(NavigationFilter, RefusedNavigationsOfEveryKindLeaveThePageWhereItIs) {
    std::vector<std::string> committed;
    TestHttpServer server({
        {"/page", {200, "", "<!doctype html><title>page</title><p>page</p>"}},
        {"/redirect", {302, "/forbidden/redirected", ""}},
        {"/redirect-allowed", {302, "/page", ""}},
        {"/other", {200, "", "<!doctype html><title>other</title><p>other</p>"}},
    });
    RecordingFilter filter;
    const auto drive = [&](const Window& window) {
        on_ui([&] {
            g_signal_connect(native_web_view(window), "load-changed", G_CALLBACK(record_committed),
                             &committed);
        });
        ASSERT_TRUE(wait_for_title(window, "index"));
        for (const auto& kind : NAVIGATION_KINDS) {
            SCOPED_TRACE(kind.name);
            const std::string refused =
                server.url("/forbidden/" + std::string(kind.name).substr(0, 4));
            ASSERT_TRUE(window.eval(kind.script(refused)).ok());
            EXPECT_TRUE(wait_until([&] { return filter.saw_starting_with(refused); }));
            // The page is still there and still answers.
            EXPECT_TRUE(eval_and_wait_for_title(window, "document.title = 'after'", "after"));
            EXPECT_EQ(page_uri(window), "corvessa://localhost/index.html");
            ASSERT_TRUE(eval_and_wait_for_title(window, "document.title = 'index'", "index"));
        }
        {
            SCOPED_TRACE("another host");
            const std::string refused =
                "http://localhost:" + std::to_string(server.port()) + "/page";
            ASSERT_TRUE(window.navigate(refused).ok());
            EXPECT_TRUE(wait_until([&] { return filter.saw(refused); }));
            EXPECT_TRUE(eval_and_wait_for_title(window, "document.title = 'after'", "after"));
            EXPECT_EQ(page_uri(window), "corvessa://localhost/index.html");
        }
        {
            SCOPED_TRACE("a server redirect to a refused address");
            ASSERT_TRUE(window.eval("location.assign('" + server.url("/redirect") + "')").ok());
            EXPECT_TRUE(
                wait_until([&] { return filter.saw(server.url("/forbidden/redirected")); }));
            EXPECT_TRUE(server.received("/redirect"));
            EXPECT_TRUE(eval_and_wait_for_title(window, "document.title = 'after'", "after"));
            // The web view's address names the redirect's target until the main frame's guard
            // has ignored its response; then it is the page's again.
            EXPECT_TRUE(
                wait_until([&] { return page_uri(window) == "corvessa://localhost/index.html"; }));
        }
        {
            SCOPED_TRACE("an allowed redirect, then back through history");
            ASSERT_TRUE(
                window.eval("location.assign('" + server.url("/redirect-allowed") + "')").ok());
            EXPECT_TRUE(wait_for_title(window, "page"));
            EXPECT_TRUE(filter.saw(server.url("/page")));
            EXPECT_EQ(page_uri(window), server.url("/page"));
            ASSERT_TRUE(window.eval("location.assign('" + server.url("/other") + "')").ok());
            EXPECT_TRUE(wait_for_title(window, "other"));
            // Going back is a navigation too, and the filter is asked about it.
            const std::size_t asked = filter.count(server.url("/page"));
            ASSERT_TRUE(window.eval("history.back()").ok());
            EXPECT_TRUE(wait_until([&] { return filter.count(server.url("/page")) > asked; }));
            EXPECT_TRUE(wait_until([&] { return page_uri(window) == server.url("/page"); }));
        }
        {
            SCOPED_TRACE("back through history to the application's own page");
            // Only the shell shows its own pages: the step does nothing, as going back from the
            // first entry does, and the page runs on. Its timer says so once the step has had its
            // time.
            const std::size_t asked = filter.count("corvessa://localhost/index.html");
            ASSERT_TRUE(eval_and_wait_for_title(
                window, "history.back(); setTimeout(() => { document.title = 'stayed'; }, 1000)",
                "stayed"));
            EXPECT_EQ(page_uri(window), server.url("/page"));
            EXPECT_EQ(filter.count("corvessa://localhost/index.html"), asked);
        }
        // A refused address may have been requested (the engine asks about a navigation
        // before it says which frame it is for), but none was ever shown, and the loading page
        // never again once the window had left it.
        const auto shown = on_ui([&] { return committed; });
        for (const auto& uri : shown) {
            EXPECT_TRUE(uri == "corvessa://localhost/index.html" || uri == server.url("/page") ||
                        uri == server.url("/other"))
                << uri;
        }
        const auto first_page = std::find(shown.begin(), shown.end(), server.url("/page"));
        EXPECT_NE(first_page, shown.end());
        EXPECT_EQ(std::find(first_page, shown.end(), "corvessa://localhost/index.html"),
                  shown.end());
    };
    ASSERT_TRUE(
        run_in_window(test_config({{"/index.html", INDEX}}), open_filtered(filter), drive).ok());
}

// The loading page and the application's other pages are the shell's: a backend page sends the
// window there in none of the ways a page can, nor does its server by a redirect, while the shell
// itself still can.
TEST(NavigationFilter, APageOfAnotherOriginCannotSendTheWindowToTheShellsPages) {
    std::vector<std::string> committed;
    TestHttpServer server({
        {"/page", {200, "", "<!doctype html><title>page</title><p>page</p>"}},
        {"/to-loading-page", {302, "corvessa://localhost/index.html", ""}},
    });
    RecordingFilter filter;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        ASSERT_TRUE(window.navigate(server.url("/page")).ok());
        ASSERT_TRUE(wait_for_title(window, "page"));
        on_ui([&] {
            g_signal_connect(native_web_view(window), "load-changed", G_CALLBACK(record_committed),
                             &committed);
        });
        const auto stays = [&](const std::string& script) {
            // The page runs on; its timer says so once the try has had its time.
            EXPECT_TRUE(eval_and_wait_for_title(
                window, "{ " + script + " } setTimeout(() => { document.title = 'stayed'; }, 1000)",
                "stayed"));
            EXPECT_EQ(page_uri(window), server.url("/page"));
            ASSERT_TRUE(eval_and_wait_for_title(window, "document.title = 'page'", "page"));
        };
        for (const char* target :
             {"corvessa://localhost/index.html", "corvessa://localhost/other.html",
              "asset://localhost/index.html"}) {
            for (const auto& kind : NAVIGATION_KINDS) {
                SCOPED_TRACE(std::string(kind.name) + " to " + target);
                stays(kind.script(target));
            }
        }
        {
            SCOPED_TRACE("a server redirect to the loading page");
            stays("location.assign('" + server.url("/to-loading-page") + "')");
            EXPECT_TRUE(server.received("/to-loading-page"));
        }
        EXPECT_EQ(on_ui([&] { return committed; }), std::vector<std::string>{});
        {
            SCOPED_TRACE("the shell's own navigation");
            ASSERT_TRUE(window.navigate("corvessa://localhost/index.html").ok());
            EXPECT_TRUE(wait_for_title(window, "index"));
            EXPECT_EQ(page_uri(window), "corvessa://localhost/index.html");
        }
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX}, {"/other.html", OTHER}}),
                              open_filtered(filter), drive)
                    .ok());
}

// A srcdoc frame, a sandboxed one included, gets its document, which the engine loads as it loads
// a script's "about:srcdoc" in the main frame: should the main frame commit that, the window shows
// its page again at once. The page leaves once its frames have reported, on its first load only.
TEST(NavigationFilter, SrcdocFramesLoadAndTheMainFrameGetsItsPageBack) {
    constexpr std::string_view FRAMES = R"(<!doctype html><title>frames</title>
<iframe srcdoc="<script>parent.postMessage('plain', '*')</script>"></iframe>
<iframe sandbox="allow-scripts" srcdoc="<script>parent.postMessage('sandboxed', '*')</script>">
</iframe>
<script>
  const seen = new Set();
  addEventListener("message", (event) => {
    seen.add(event.data);
    if (seen.size < 2) { return; }
    document.title = "framed " + [...seen].sort().join(" ");
    if (sessionStorage.getItem("left") === null) {
      sessionStorage.setItem("left", "once");
      location.href = "about:srcdoc";
    }
  });
</script>)";
    std::vector<std::string> committed;
    TestHttpServer server({{"/frames", {200, "", std::string(FRAMES)}}});
    RecordingFilter filter;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        on_ui([&] {
            g_signal_connect(native_web_view(window), "load-changed", G_CALLBACK(record_committed),
                             &committed);
        });
        ASSERT_TRUE(window.navigate(server.url("/frames")).ok());
        const std::string frames = server.url("/frames");
        EXPECT_TRUE(wait_until([&] {
            return on_ui([&] { return committed; }) ==
                   std::vector<std::string>{frames, "about:srcdoc", frames};
        })) << ::testing::PrintToString(on_ui([&] { return committed; }));
        EXPECT_TRUE(wait_for_title(window, "framed plain sandboxed"));
        EXPECT_EQ(page_uri(window), frames);
        // A frame inserted later loads too, and the page stays.
        EXPECT_TRUE(eval_and_wait_for_title(
            window,
            "const f = document.createElement('iframe'); f.sandbox = 'allow-scripts'; "
            "f.srcdoc = \"<script>parent.postMessage('later', '*')</script>\"; seen.clear(); "
            "seen.add('plain'); document.body.appendChild(f)",
            "framed later plain"));
        EXPECT_EQ(on_ui([&] { return committed; }),
                  (std::vector<std::string>{frames, "about:srcdoc", frames}));
    };
    ASSERT_TRUE(
        run_in_window(test_config({{"/index.html", INDEX}}), open_filtered(filter), drive).ok());
}

TEST(NavigationFilter, PagesCannotOpenWindows) {
    RecordingFilter filter;
    int toplevels_before = -1;
    int toplevels_after = -1;
    std::size_t app_windows_after = 0;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        const auto count_toplevels = [] {
            GList* toplevels = gtk_window_list_toplevels();
            const int count = static_cast<int>(g_list_length(toplevels));
            g_list_free(toplevels);
            return count;
        };
        toplevels_before = on_ui(count_toplevels);
        // window.open gets no window back.
        EXPECT_TRUE(eval_and_wait_for_title(
            window,
            "document.title = 'opened:' + (window.open('corvessa://localhost/other.html') === "
            "null)",
            "opened:true"));
        // Nor does a link that targets a new window.
        ASSERT_TRUE(window
                        .eval("const a = document.createElement('a'); a.href = "
                              "'corvessa://localhost/other.html'; a.target = '_blank'; "
                              "document.body.appendChild(a); a.click(); document.title = "
                              "'clicked'")
                        .ok());
        EXPECT_TRUE(wait_for_title(window, "clicked"));
        // One more round trip through the page, so anything the click set off has happened.
        EXPECT_TRUE(eval_and_wait_for_title(window, "document.title = 'settled'", "settled"));
        toplevels_after = on_ui(count_toplevels);
        app_windows_after = on_ui([&] { return window.app().internal()->windows.size(); });
        EXPECT_EQ(page_uri(window), "corvessa://localhost/index.html");
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX}, {"/other.html", OTHER}}),
                              open_filtered(filter), drive)
                    .ok());
    EXPECT_GE(toplevels_before, 1);
    EXPECT_EQ(toplevels_after, toplevels_before);
    EXPECT_EQ(app_windows_after, 1u);
    EXPECT_FALSE(filter.saw("corvessa://localhost/other.html"));
}

}  // namespace
}  // namespace webshell::testing
