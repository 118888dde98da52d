#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// The demo backend's fault settings, read once from the environment at start.
struct DemoSettings {
    std::chrono::milliseconds start_delay{0};        // CORVESSA_DEMO_START_DELAY_MS
    int health_status = 200;                         // CORVESSA_DEMO_HEALTH_STATUS / _NEVER_HEALTHY
    std::chrono::milliseconds health_delay{0};       // CORVESSA_DEMO_HEALTH_DELAY_MS
    std::optional<std::chrono::seconds> hang_after;  // CORVESSA_DEMO_HANG_AFTER_S
    std::optional<std::chrono::seconds> exit_after;  // CORVESSA_DEMO_EXIT_AFTER_S
    bool page_calls = false;                         // CORVESSA_DEMO_PAGE_CALLS
    bool downloads = false;                          // CORVESSA_DEMO_DOWNLOADS
    bool frames = false;                             // CORVESSA_DEMO_FRAMES
    bool storage = false;                            // CORVESSA_DEMO_STORAGE
    bool save = false;                               // CORVESSA_DEMO_SAVE
    bool child = false;                              // CORVESSA_DEMO_CHILD
    std::string leave;                               // CORVESSA_DEMO_LEAVE, as written
};

// Reads the settings through `lookup` (getenv in the program). A value that is not a number in
// range is ignored, with a line for each in `warnings`.
DemoSettings read_settings(const std::function<const char*(const char*)>& lookup,
                           std::vector<std::string>& warnings);

}  // namespace demo
