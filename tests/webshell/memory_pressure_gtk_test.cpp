// The memory limits the shell gives the web processes. The engine ignores a threshold it finds
// out of order, with no more than a warning, so each value is read back as the engine will see it.
#include <gtest/gtest.h>

#include "webshell/gtk/memory_pressure_gtk.hpp"

namespace webshell::gtk {
namespace {

TEST(MemoryPressure, AWebProcessGetsItsLimitWithThresholdsInOrder) {
    const auto limits = web_process_memory_limits();
    ASSERT_NE(limits, nullptr);
    WebKitMemoryPressureSettings* settings = limits.get();
    EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(settings), 1024u);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(settings), 0.33);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(settings), 0.5);
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_poll_interval(settings), 30.0);
    // No web process is ended for its memory: a page over its limit is trimmed, not lost.
    EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_kill_threshold(settings), 0.0);
}

}  // namespace
}  // namespace webshell::gtk
