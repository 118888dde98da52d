#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "gobject_ptr.hpp"
#include "os/result.hpp"

namespace webshell {
struct WindowState;
}

namespace webshell::gtk {

// The script bridge of one window: a user content manager whose page-call channel answers the
// calls of the window's pages (webshell/page_calls/page_calls.hpp). It registers no script and
// defines no global: a page reaches the shell through the engine's message channel only. The
// manager keeps the bridge's state and holds the window weakly; a call that arrives after the
// window is gone is refused. UI thread.
os::Result<GObjectPtr<WebKitUserContentManager>> make_bridge(
    const std::shared_ptr<WindowState>& core);

// Lets the bridge follow the pages committed in `view`, whose user content manager must come from
// make_bridge: a call's origin is that of the page committed last. UI thread.
void follow_committed_pages(WebKitWebView* view);

// The address of the page committed last in `view`, as the bridge follows it, valid until the next
// commit; empty before the first, or when `view`'s manager does not come from make_bridge. UI
// thread.
std::string_view committed_page_of(WebKitWebView* view);

// While the page committed in `view` is application-local, its sub-frames load no document of
// another origin: ignores the response to a sub-frame's request of another origin before its
// document exists, and says so (true). UI thread.
bool kept_foreign_frame_out(WebKitWebView* view, WebKitResponsePolicyDecision* response);

}  // namespace webshell::gtk
