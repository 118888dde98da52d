#include "platform_log_win32.hpp"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "os/win32/wide.hpp"
#include "webshell/platform_log.hpp"

namespace webshell {

namespace {

// The hook now in force; replaceable, as on the other engine.
struct HookSlot {
    std::mutex mutex;
    std::shared_ptr<const PlatformLogHook> hook;
};

HookSlot& hook_slot() {
    static HookSlot slot;
    return slot;
}

}  // namespace

void set_platform_log_hook(PlatformLogHook hook) {
    auto shared = hook ? std::make_shared<const PlatformLogHook>(std::move(hook)) : nullptr;
    const std::lock_guard lock(hook_slot().mutex);
    hook_slot().hook = std::move(shared);
}

namespace win32 {

void platform_log(PlatformLogLevel level, std::string_view message) noexcept {
    try {
        std::shared_ptr<const PlatformLogHook> hook;
        {
            const std::lock_guard lock(hook_slot().mutex);
            hook = hook_slot().hook;
        }
        if (hook) {
            (*hook)(level, "webshell", message, PlatformLogPlace{});
            return;
        }
        // Nobody listens yet: standard error, and the debugger's channel, which the system's
        // tools read even when a windowed program's standard error goes nowhere.
        std::string line(message);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        OutputDebugStringW(os::win32::to_wide(line).c_str());
    } catch (...) {
    }
}

}  // namespace win32

}  // namespace webshell
