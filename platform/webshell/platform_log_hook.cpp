#include "platform_log_hook.hpp"

#include <mutex>
#include <utility>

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

bool log_through_hook(PlatformLogLevel level, std::string_view message) noexcept {
    try {
        if (const auto hook = current_platform_log_hook()) {
            (*hook)(level, "webshell", message, PlatformLogPlace{});
            return true;
        }
        return false;
    } catch (...) {
        return true;  // the hook had it; a record it could not take is lost, as any of its own
    }
}

}  // namespace webshell
