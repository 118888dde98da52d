#pragma once

#include "os/result.hpp"

namespace webshell::gtk {

// Initialises GTK on the calling thread, which becomes the UI thread. Fails with one clear line
// when no display can be opened. Calling it again after a success does nothing.
os::Result<void> open_display();

}  // namespace webshell::gtk
