#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

class NativeWindowGtk;

// Decides, when the engine asks whether to start it, a navigation that must never start because
// nothing comes later to stop it: a step through the history into the shell's own pages (the
// core's history rule), and a refused address without a host ("about:blank", "about:srcdoc"),
// which commits at once, with no response to judge. True when it decided: refused, or held while
// the page is asked whether a srcdoc frame waits for its document (then let go or refused once it
// answers); false leaves every other navigation to the main frame's guard
// (navigation_policy_gtk). UI thread.
bool refused_at_start(const NativeWindowGtk& native, WebKitWebView* view,
                      WebKitNavigationPolicyDecision* decision);

}  // namespace webshell::gtk
