#include "navigation_policy_gtk.hpp"

#include <webkit2/webkit2.h>

#include "download_policy_gtk.hpp"
#include "native_window_gtk.hpp"
#include "webshell/engine.hpp"

namespace webshell::gtk {

namespace {

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const auto& state = *static_cast<const NativeWindowGtk*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // Fires for the first request of a navigation and again for each redirect.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (engine::navigation_allowed(state.core, uri != nullptr ? uri : "")) {
                return FALSE;  // WebKit's default: go on
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // The engine's default would download what it cannot show.
            if (download_only(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// window.open() arrives here rather than as a policy decision; no web view means no window, and
// the page's call returns null.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                     gpointer /*data*/) {
    return nullptr;
}

}  // namespace

void connect_navigation_policy(NativeWindowGtk& state) {
    WebKitWebView* view = state.web_view.get();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    g_signal_connect(view, "create", G_CALLBACK(on_create), &state);
}

}  // namespace webshell::gtk
