#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

class NativeWindowGtk;

// Decides, when the engine asks whether to start it, a navigation that must never start because
// nothing comes later to stop it: a navigation into the shell's own pages that the core's rule
// refuses (a step through the history, a page of another origin sending the window there), which
// the engine serves without a response to judge, and a refused address without a host
// ("about:blank"), which commits at once. True when it refused; false leaves every other
// navigation to the main frame's guard (navigation_policy_gtk). UI thread.
bool refused_at_start(const NativeWindowGtk& native, WebKitWebView* view,
                      WebKitNavigationPolicyDecision* decision);

}  // namespace webshell::gtk
