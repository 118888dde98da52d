#include "memory_pressure_gtk.hpp"

#include <chrono>

namespace webshell::gtk {

namespace {

// A web process that holds a third of its limit frees its caches; past half of it, unused script
// memory and compiled code too, at each look until it is below again. An app's page at rest stays
// below the first; its garbage after hours of work does not. Nothing is ended for its memory.
constexpr unsigned WEB_PROCESS_MEMORY_LIMIT_MIB = 1024;
constexpr double CONSERVATIVE_SHARE = 0.33;
constexpr double STRICT_SHARE = 0.5;
constexpr std::chrono::seconds MEMORY_CHECK_INTERVAL{30};

}  // namespace

MemoryPressureSettingsPtr web_process_memory_limits() {
    MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), WEB_PROCESS_MEMORY_LIMIT_MIB);
    // The engine keeps the conservative share below the strict one: the strict one first.
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), STRICT_SHARE);
    webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), CONSERVATIVE_SHARE);
    webkit_memory_pressure_settings_set_poll_interval(
        settings.get(), std::chrono::duration<double>(MEMORY_CHECK_INTERVAL).count());
    return settings;
}

GObjectPtr<WebKitWebContext> web_context_with_memory_limits(WebKitWebsiteDataManager* manager) {
    // The context keeps a copy of the settings.
    const auto limits = web_process_memory_limits();
    return adopt(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                        "memory-pressure-settings", limits.get(), nullptr)));
}

}  // namespace webshell::gtk
