// The display's GL renderer as the web views' settings see it. The tests run on Xvfb, whose GL
// is always Mesa's software renderer.
#include <gtest/gtest.h>

#include "webshell/gtk/gobject_ptr.hpp"
#include "webshell/gtk/software_renderer.hpp"
#include "webshell/gtk/software_renderer_gtk.hpp"

namespace webshell::gtk {
namespace {

TEST(SoftwareRendererGui, XvfbsRendererIsSoftwareAndTurnsAccelerationOff) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GdkDisplay* display = gdk_display_get_default();
    const auto renderer = display_gl_renderer(display);
    ASSERT_TRUE(renderer.has_value());
    EXPECT_TRUE(is_software_renderer(*renderer)) << *renderer;

    auto settings = adopt(webkit_settings_new());
    EXPECT_TRUE(avoid_software_gl(settings.get(), display));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings.get()),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

TEST(SoftwareRendererGui, NoDisplayKeepsTheDefault) {
    auto settings = adopt(webkit_settings_new());
    const auto before = webkit_settings_get_hardware_acceleration_policy(settings.get());
    EXPECT_FALSE(display_gl_renderer(nullptr).has_value());
    EXPECT_FALSE(avoid_software_gl(settings.get(), nullptr));
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings.get()), before);
}

}  // namespace
}  // namespace webshell::gtk
