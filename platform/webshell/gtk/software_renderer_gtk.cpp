// libepoxy first: it must come before any other GL header.
#include <epoxy/glx.h>

#include "software_renderer_gtk.hpp"

#include <gdk/gdkx.h>

#include "software_renderer.hpp"

namespace webshell::gtk {

std::optional<std::string> display_gl_renderer(GdkDisplay* display) {
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return std::nullopt;
    }
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const int screen = DefaultScreen(xdisplay);
    // GLX_MESA_query_renderer answers without a context; other GL libraries lack it.
    if (!epoxy_has_glx(xdisplay) ||
        !epoxy_has_glx_extension(xdisplay, screen, "GLX_MESA_query_renderer")) {
        return std::nullopt;
    }
    const char* renderer =
        glXQueryRendererStringMESA(xdisplay, screen, 0, GLX_RENDERER_DEVICE_ID_MESA);
    if (renderer == nullptr) {
        return std::nullopt;
    }
    return std::string(renderer);
}

}  // namespace webshell::gtk

namespace webshell::gtk {

bool avoid_software_gl(WebKitSettings* settings, GdkDisplay* display) {
    const auto renderer = display_gl_renderer(display);
    if (!renderer || !is_software_renderer(*renderer)) {
        return false;
    }
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return true;
}

}  // namespace webshell::gtk
