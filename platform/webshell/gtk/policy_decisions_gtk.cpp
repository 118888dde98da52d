#include "policy_decisions_gtk.hpp"

#include <webkit2/webkit2.h>

#include "bridge_gtk.hpp"
#include "download_response_gtk.hpp"
#include "native_window_gtk.hpp"
#include "navigation_policy_gtk.hpp"
#include "navigation_start_gtk.hpp"

namespace webshell::gtk {

namespace {

// A navigation, asked about for each frame alike (the engine does not say which) and again for
// each redirect:
//  1. the start rules (navigation_start_gtk) come first: a refused navigation into the shell's own
//     pages, or to a refused address without a host, commits with nothing later to stop it, so it
//     is refused before it starts. They also take the shell's own navigation as the shell's
//     (engine::navigation_allowed), which only the first question about it may do. What they
//     refuse goes no further: the guard notes no verdict for a navigation that never starts;
//  2. the main frame's guard (navigation_policy_gtk) then notes the verdict, the filter having been
//     asked once, and lets the navigation go on; it acts once the navigation is known to be the
//     main frame's.
bool decide_navigation(const NativeWindowGtk& native, WebKitWebView* view,
                       WebKitNavigationPolicyDecision* decision) {
    const bool allowed = allowed_at_start(native, view, decision);
    if (!allowed && refused_at_start(native, decision)) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    note_navigation(view, decision, allowed);
    return false;
}

// A response, before its document exists:
//  1. the bridge's frame rule (bridge_gtk) ignores a sub-frame's document of another origin under
//     an application-local page;
//  2. the main frame's guard ignores the response to a refused main-frame address;
//  3. only then may what the web view cannot show be downloaded, which asks the user where to save
//     it (DownloadSaver): a response the two rules above keep out is neither shown nor saved, so
//     both come before it. They concern different frames, so their own order does not matter.
bool decide_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
    if (kept_foreign_frame_out(view, decision) || refused_main_frame_response(view, decision)) {
        return true;
    }
    if (download_only(decision)) {
        webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    return false;
}

// TRUE: decided here, or held to be decided later; FALSE: the engine goes on as it would.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return decide_navigation(*static_cast<const NativeWindowGtk*>(data), view,
                                     WEBKIT_NAVIGATION_POLICY_DECISION(decision))
                       ? TRUE
                       : FALSE;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // A page never opens a window.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return decide_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision)) ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void decide_policies(NativeWindowGtk& native) {
    g_signal_connect(native.web_view.get(), "decide-policy", G_CALLBACK(on_decide_policy), &native);
}

}  // namespace webshell::gtk
