#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gobject_ptr.hpp"
#include "webshell/config.hpp"

namespace webshell::gtk {

// A pixbuf holding a copy of the icon's RGBA pixels, as the builder checked them (check_icon), or
// null when the icon is empty. No image is decoded.
GObjectPtr<GdkPixbuf> pixbuf_from_icon(const Icon& icon);

}  // namespace webshell::gtk
