// Frames and the script bridge: a frame of another origin inside a page that has grants never
// gets them, because no document of another origin loads into such a page's frames.

#include <gtest/gtest.h>

#include <string>

#include "bridge_gui_support.hpp"
#include "bridge_test_support.hpp"
#include "shell_harness.hpp"
#include "test_http_server.hpp"
#include "webshell/app.hpp"

namespace webshell::testing {
namespace {

// A page of another origin that calls the shell as soon as it runs and tells its parent.
constexpr std::string_view FRAME = R"(<!doctype html><title>frame</title><script>
  window.webkit.messageHandlers.corvessa.postMessage({cmd: "window.inner_size", args: {}, id: 1})
    .then((value) => parent.postMessage("resolved " + JSON.stringify(value), "*"),
          (error) => parent.postMessage("rejected " + error.message, "*"));
</script>)";

// The application-local page: embeds the frame of another origin and a srcdoc frame of its own
// origin, and reports what each frame became once it has finished loading, and anything the frame
// of another origin said.
std::string app_page(const std::string& frame_url) {
    return R"(<!doctype html><title>frames</title>
<iframe id="own" srcdoc="<p>own</p>"></iframe>
<iframe id="foreign" src=")" +
           frame_url + R"("></iframe>
<script>
  const said = [];
  addEventListener("message", (event) => said.push(String(event.data)));
  const where = (id) => {
    try {
      return document.getElementById(id).contentWindow.location.href;
    } catch (error) {
      return "another origin";
    }
  };
  addEventListener("load", () => {
    document.title = "loaded " + where("own") + " | " + where("foreign") + " | " +
        JSON.stringify(said);
  });
</script>)";
}

TEST(BridgeFrames, AFrameOfAnotherOriginInAnAppLocalPageNeverLoads) {
    TestHttpServer server({{"/frame", {200, "", std::string(FRAME)}}});
    const std::string page = app_page(server.url("/frame"));
    Config config = test_config({{"/index.html", page}});
    config.permissions = main_window_tables();

    const auto drive = [&](const Window& window) {
        // The page's load event comes once every frame has loaded or failed.
        ASSERT_TRUE(wait_until([&] { return page_title(window).starts_with("loaded "); }));
        EXPECT_EQ(page_title(window), "loaded about:srcdoc | about:blank | []");
        // The page itself keeps its grants.
        EXPECT_EQ(call_from_page(window, R"({cmd: "window.title", args: {}, id: 2})"),
                  R"(resolved "")");
    };
    ASSERT_TRUE(run_in_window(config, open_main_window, drive).ok());
}

}  // namespace
}  // namespace webshell::testing
