#include "navigation_policy_gtk.hpp"

#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "native_window_gtk.hpp"
#include "webshell/engine.hpp"

namespace webshell::gtk {

namespace {

bool navigation_allowed(const NativeWindowGtk& native, const char* uri) {
    return engine::navigation_allowed(native.core, uri != nullptr ? uri : "");
}

// Which frame a navigation is for is not reported when the engine asks whether to start it: the
// same question comes for the main frame and for every sub-frame. The filter judges the main
// frame's navigations only, the window's page, while sub-frames load as any other content of a
// page does (images and scripts from other hosts load too). So the filter is asked when the engine
// asks, once per navigation and redirect as before, but a refusal is only noted there; the main
// frame is kept on allowed addresses at the three points where the main frame is known:
//  - the main frame starts loading an address, or a server redirects it: a refused address is
//    stopped there;
//  - the response to the main frame's request arrives: a refused address is ignored, so its page
//    is never shown, whatever the timing of the stop above (the engine waits for this answer);
//  - the main frame's load fails: no error page is shown in place of a refused address.
// A refused main-frame navigation may still send its request, as a sub-frame, an image or a form
// sent into a frame can; what the window shows stays on the allowed addresses. An address without
// a host ("about:blank") has no response and commits before any of these points: such addresses,
// and refused navigations into the shell's own pages, are refused before they start
// (navigation_start_gtk), but for "about:srcdoc", which a srcdoc frame loads too: the core gives
// the window its page back should the main frame commit it (engine::refused_page_committed).
class MainFrameGuard {
  public:
    explicit MainFrameGuard(const NativeWindowGtk& native) : native_(native) {}

    // The verdict on an address the engine asks about.
    void note(const char* uri, bool allowed) { remember(uri, allowed); }

    // The verdict given when the engine asked; the filter is asked again only for an address it
    // has not judged lately.
    bool allowed(const char* uri) {
        const std::string_view text = uri != nullptr ? uri : "";
        for (const auto& [judged, verdict] : verdicts_) {
            if (judged == text) {
                return verdict;
            }
        }
        const bool verdict = navigation_allowed(native_, uri);
        remember(uri, verdict);
        return verdict;
    }

  private:
    // Enough for the navigations of the main frame and its sub-frames that can be in flight at
    // once.
    static constexpr std::size_t REMEMBERED = 32;

    void remember(const char* uri, bool verdict) {
        if (verdicts_.size() == REMEMBERED) {
            verdicts_.pop_front();
        }
        verdicts_.emplace_back(uri != nullptr ? uri : "", verdict);
    }

    const NativeWindowGtk& native_;
    std::deque<std::pair<std::string, bool>> verdicts_;
};

// Owned by the web view's object data; the signal connections that use it end before it does.
constexpr char GUARD_KEY[] = "webshell-main-frame-guard";

void release_guard(gpointer guard) {
    std::unique_ptr<MainFrameGuard>(static_cast<MainFrameGuard*>(guard));
}

MainFrameGuard& guard_of(gpointer data) {
    return *static_cast<MainFrameGuard*>(data);
}

void stop_refused_main_frame_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) {
        return;
    }
    // The address is not always known yet when a load starts; the response is judged anyway.
    const char* uri = webkit_web_view_get_uri(view);
    if (uri != nullptr && *uri != '\0' && !guard_of(data).allowed(uri)) {
        webkit_web_view_stop_loading(view);
    }
}

gboolean hide_refused_load_failure(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/,
                                   gchar* failing_uri, GError* /*error*/, gpointer data) {
    // TRUE: handled, the engine shows no error page.
    return guard_of(data).allowed(failing_uri) ? FALSE : TRUE;
}

// window.open() arrives here rather than as a policy decision; no web view means no window, and
// the page's call returns null.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                     gpointer /*data*/) {
    return nullptr;
}

// The guard of `view`, which connect_navigation_policy set up; null before.
MainFrameGuard* guard_in(WebKitWebView* view) {
    return static_cast<MainFrameGuard*>(g_object_get_data(G_OBJECT(view), GUARD_KEY));
}

}  // namespace

void note_navigation(WebKitWebView* view, WebKitNavigationPolicyDecision* decision, bool allowed) {
    if (MainFrameGuard* guard = guard_in(view)) {
        // Asked for the first request of a navigation and again for each redirect, in any
        // frame: see MainFrameGuard.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(decision);
        guard->note(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
                    allowed);
    }
}

bool refused_main_frame_commit(WebKitWebView* view, const char* uri) {
    MainFrameGuard* guard = guard_in(view);
    return guard != nullptr && uri != nullptr && *uri != '\0' && !guard->allowed(uri);
}

bool refused_main_frame_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    MainFrameGuard* guard = guard_in(view);
    const bool refused =
        guard != nullptr &&
        webkit_response_policy_decision_is_main_frame_main_resource(decision) != FALSE &&
        !guard->allowed(
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(decision)));
    if (refused) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
    return refused;
}

void connect_navigation_policy(NativeWindowGtk& native) {
    WebKitWebView* view = native.web_view.get();
    auto* guard = std::make_unique<MainFrameGuard>(native).release();
    g_object_set_data_full(G_OBJECT(view), GUARD_KEY, guard, release_guard);
    g_signal_connect(view, "load-changed", G_CALLBACK(stop_refused_main_frame_load), guard);
    g_signal_connect(view, "load-failed", G_CALLBACK(hide_refused_load_failure), guard);
    g_signal_connect(view, "create", G_CALLBACK(on_create), &native);
}

}  // namespace webshell::gtk
