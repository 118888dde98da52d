#pragma once

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace webshell::gtk {

// The name of the GL renderer behind the display, as the display's GL library reports it
// without a GL context; nullopt where that cannot be asked (not X11, no GLX, a GL library
// without the query, as the proprietary ones). GDK has normally loaded that library already
// while it opened the display. Called on the UI thread after the display is open.
std::optional<std::string> display_gl_renderer(GdkDisplay* display);

// Turns hardware acceleration off in `settings` when the display's GL renderer draws on the CPU
// (see is_software_renderer): web content is then drawn without GL, which on such a renderer
// paints sooner and costs less CPU time and memory. A GPU, or a renderer that cannot be asked,
// keeps WebKit's default. Returns whether it turned acceleration off.
bool avoid_software_gl(WebKitSettings* settings, GdkDisplay* display);

}  // namespace webshell::gtk
