#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace webshell::gtk {

// A web process watches its own memory against a limit of the shell's rather than waiting for
// the whole machine to run short: once it holds more than a share of its limit it frees what it
// can spare (caches, then unused script memory and compiled code), and looks again every so often.

struct MemoryPressureSettingsFree {
    void operator()(WebKitMemoryPressureSettings* settings) const noexcept {
        webkit_memory_pressure_settings_free(settings);
    }
};
using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

// The limit and thresholds of each web process.
MemoryPressureSettingsPtr web_process_memory_limits();

// A web context for `manager`'s data whose web processes keep to those limits. UI thread.
GObjectPtr<WebKitWebContext> web_context_with_memory_limits(WebKitWebsiteDataManager* manager);

}  // namespace webshell::gtk
