#include "platform_log_hook.hpp"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "os/win32/wide.hpp"
#endif

namespace webshell {

namespace {

// The engines' log writers stay in place once installed (GLib's writer can be installed only
// once), so the hook behind them is what can be replaced.
struct HookSlot {
    std::mutex mutex;
    std::shared_ptr<const PlatformLogHook> hook;
};

HookSlot& hook_slot() {
    static HookSlot slot;
    return slot;
}

}  // namespace

void store_platform_log_hook(PlatformLogHook hook) {
    auto shared = hook ? std::make_shared<const PlatformLogHook>(std::move(hook)) : nullptr;
    auto& slot = hook_slot();
    const std::lock_guard lock(slot.mutex);
    slot.hook = std::move(shared);
}

std::shared_ptr<const PlatformLogHook> current_platform_log_hook() {
    auto& slot = hook_slot();
    const std::lock_guard lock(slot.mutex);
    return slot.hook;
}

void log_through_hook(PlatformLogLevel level, std::string_view message) noexcept {
    try {
        if (const auto hook = current_platform_log_hook()) {
            (*hook)(PlatformLogRecord{level, "webshell", message, std::nullopt});
            return;
        }
    } catch (...) {
        return;  // the hook had it; a record it could not take is lost, as any of its own
    }
    try {
        // Nobody listens yet: standard error, and on Windows the debugger's channel, which the
        // system's tools read even when a windowed program's standard error goes nowhere.
        std::string line(message);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
#ifdef _WIN32
        OutputDebugStringW(os::win32::to_wide(line).c_str());
#endif
    } catch (...) {
        // A record that cannot be written is lost; the shell goes on.
    }
}

}  // namespace webshell
