#pragma once

namespace webshell::gtk {

class NativeWindowGtk;

// Turns the GTK window's signals into window events for the application's handlers: a close
// request (delete-event, never vetoed), focus changes, size and position changes (physical
// pixels, reported when they change) and the window's destruction, which also releases the GTK
// objects and ends the event loop after the last window. UI thread.
void connect_window_events(NativeWindowGtk& native);

}  // namespace webshell::gtk
