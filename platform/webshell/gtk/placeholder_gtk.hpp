#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webshell/window.hpp"

namespace webshell::gtk {

// A widget that draws `look`: its background with the ring at the centre. Floating reference,
// like any new widget.
GtkWidget* make_placeholder(const Placeholder& look);

// Destroys `placeholder` once `view` has finished loading its first page (its content is then
// painted) or has lost its web process. UI thread.
void remove_placeholder_when_painted(WebKitWebView* view, GtkWidget* placeholder);

// Shows `toplevel` and paints it before returning, without running the event loop, so that what
// it holds is on screen while the caller goes on with slow work on the UI thread.
void show_and_paint_now(GtkWidget* toplevel);

}  // namespace webshell::gtk
