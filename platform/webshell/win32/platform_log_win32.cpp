#include "platform_log_win32.hpp"

#include <windows.h>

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
    log_through_hook(level, message);
}

}  // namespace win32

}  // namespace webshell
