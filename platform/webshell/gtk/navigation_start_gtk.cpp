#include "navigation_start_gtk.hpp"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "bridge_gtk.hpp"
#include "native_window_gtk.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"
#include "webshell/url.hpp"

namespace webshell::gtk {

namespace {

engine::NavigationKind kind_of(WebKitNavigationAction* action) {
    if (webkit_navigation_action_is_redirect(action) != FALSE) {
        return engine::NavigationKind::redirect;
    }
    if (webkit_navigation_action_get_navigation_type(action) ==
        WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
        return engine::NavigationKind::back_forward;
    }
    return engine::NavigationKind::other;
}

bool has_host(const std::optional<Url>& url) {
    return url && url->host && !url->host->empty();
}

// The engine asks about every frame's navigations alike and does not say which frame a navigation
// is for, while a frame of a page may well hold a document without a host of its own: a srcdoc
// frame's "about:srcdoc", a frame's empty "about:blank". Refusing a frame's "about:blank" costs
// nothing, since a frame starts with an empty document of that address. A srcdoc frame loads
// "about:srcdoc" when it is inserted or its srcdoc changes, as a navigation of the "other" kind,
// which a script of the page setting its own address is too; nothing the engine says tells the
// two apart, and what the page's document says is the page's to steer. So such a navigation
// starts: a srcdoc frame gets its document, and a main frame that commits the address is
// given its page back by the core (engine::refused_page_committed).
bool may_be_srcdoc_frame(std::string_view url, WebKitNavigationAction* action) {
    const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    return url.starts_with("about:srcdoc") &&
           webkit_navigation_action_is_redirect(action) == FALSE &&
           (type == WEBKIT_NAVIGATION_TYPE_OTHER || type == WEBKIT_NAVIGATION_TYPE_RELOAD);
}

}  // namespace

bool allowed_at_start(const NativeWindowGtk& native, WebKitWebView* view,
                      WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return engine::navigation_allowed(native.core, uri != nullptr ? uri : "", kind_of(action),
                                      committed_page_of(view));
}

bool refused_at_start(const NativeWindowGtk& native, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri != nullptr ? uri : "";
    // What the main frame's guard can still stop is left to it, since a sub-frame may load what
    // the window itself does not show.
    const std::optional<Url> parsed = Url::parse(url);
    const bool stops_later = kind_of(action) != engine::NavigationKind::back_forward &&
                             !is_shell_page(native.core.app->config->page_names.app_scheme, url) &&
                             (!parsed || parsed->scheme != "about" || has_host(parsed) ||
                              may_be_srcdoc_frame(url, action));
    return !stops_later;
}

}  // namespace webshell::gtk
