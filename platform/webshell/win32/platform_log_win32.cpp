#include "platform_log_win32.hpp"

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "os/win32/wide.hpp"
#include "webshell/platform_log.hpp"
#include "webshell/platform_log_hook.hpp"

namespace webshell {

void set_platform_log_hook(PlatformLogHook hook) {
    store_platform_log_hook(std::move(hook));
}

namespace win32 {

void platform_log(PlatformLogLevel level, std::string_view message) noexcept {
    if (log_through_hook(level, message)) {
        return;
    }
    try {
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
