#pragma once

namespace webshell::gtk {

class NativeWindowGtk;

// Reports to the core when the web process of the window's page ends (a crash, its memory limit,
// an end on request) and when a page has loaded in the main frame; the core decides and carries
// out what follows. A web view whose process is gone starts a new one with its next load or
// reload. UI thread.
void report_process_failures(NativeWindowGtk& native);

}  // namespace webshell::gtk
