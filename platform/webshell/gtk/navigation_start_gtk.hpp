#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

class NativeWindowGtk;

// The core's verdict on a navigation the engine asks whether to start (engine::navigation_allowed),
// the navigation filter's included. Asked once for each question of the engine: it takes the
// shell's own navigation as the shell's. UI thread.
bool allowed_at_start(const NativeWindowGtk& native, WebKitWebView* view,
                      WebKitNavigationPolicyDecision* decision);

// Whether a refused navigation must be refused before it starts, because nothing comes later to
// stop it: a navigation into the shell's own pages (a step through the history, a page of another
// origin sending the window there), which the engine serves without a response to judge, and an
// address without a host ("about:blank"), which commits at once. Every other refused navigation
// is left to the main frame's guard (navigation_policy_gtk), since a sub-frame may load what the
// window itself does not show. UI thread.
bool refused_at_start(const NativeWindowGtk& native, WebKitNavigationPolicyDecision* decision);

}  // namespace webshell::gtk
