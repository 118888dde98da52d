#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gobject_ptr.hpp"
#include "webshell/config.hpp"

namespace webshell::gtk {

// A pixbuf holding a copy of the icon's RGBA pixels, or null when the icon is empty or its byte
// count does not match its size. No image is decoded.
GObjectPtr<GdkPixbuf> pixbuf_from_icon(const Icon& icon);

}  // namespace webshell::gtk
