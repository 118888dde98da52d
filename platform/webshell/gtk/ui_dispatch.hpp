#pragma once

#include <functional>

namespace webshell::gtk {

// The one hand-off to the UI thread: queues `task` on the default main context, which the
// application's event loop runs. Callable from any thread, the UI thread included; never runs the
// task on the calling thread, and never waits for it. A task queued after the loop has ended is
// never run (it is released when the process ends). Exceptions thrown by `task` are caught and
// reported through GLib's log.
void post_to_ui(std::function<void()> task);

}  // namespace webshell::gtk
