#pragma once

#include "webshell/page_calls/page_calls.hpp"

namespace webshell::gtk {

class NativeWindowGtk;

// The facts page calls read of a window, in physical pixels like the window events: GTK's logical
// sizes and positions times the window's scale factor; the toplevel as the inner part, the frame
// the window manager adds around it (if any) as the outer one; where the web view sits in the
// toplevel. Empty facts for a window whose toplevel is gone. UI thread.
WindowFacts window_facts_of(const NativeWindowGtk& native);

}  // namespace webshell::gtk
