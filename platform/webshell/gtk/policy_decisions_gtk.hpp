#pragma once

namespace webshell::gtk {

class NativeWindowGtk;

// Answers every policy decision the window's web view asks for (navigations, new windows,
// responses) in one place, in the order written in policy_decisions_gtk.cpp: the start rules, the
// main frame's guard, the bridge's frame rule and the download rule. Connected after
// connect_navigation_policy, whose guard it consults. UI thread.
void decide_policies(NativeWindowGtk& native);

}  // namespace webshell::gtk
