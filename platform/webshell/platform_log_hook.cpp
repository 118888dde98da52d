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

}  // namespace webshell
