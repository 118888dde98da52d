#pragma once

namespace webshell::gtk {

class NativeWindowGtk;

// Refuses, when the engine asks whether to start them, the navigations that must never start
// because nothing comes later to stop them: a step through the history into the shell's own pages
// (the core's history rule), and a refused address without a host ("about:blank",
// "about:srcdoc"), which commits at once, with no response to judge. Every other navigation is
// left to connect_navigation_policy. UI thread.
void refuse_navigations_at_start(NativeWindowGtk& state);

}  // namespace webshell::gtk
