#include "display_gtk.hpp"

#include <gtk/gtk.h>

namespace webshell::gtk {

os::Result<void> open_display() {
    // gtk_init_check rather than gtk_init: the latter prints its own warning and exits.
    if (gtk_init_check(nullptr, nullptr)) {
        return {};
    }
    return os::Failure{"cannot open a display: DISPLAY is not set or the X server is unreachable"};
}

}  // namespace webshell::gtk
