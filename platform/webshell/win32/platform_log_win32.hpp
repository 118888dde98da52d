#pragma once

#include <string_view>

#include "webshell/platform_log.hpp"

namespace webshell::win32 {

// Hands one message of the Win32 engine to the platform log hook, or to standard error while
// none is set. Any thread; never throws.
void platform_log(PlatformLogLevel level, std::string_view message) noexcept;

}  // namespace webshell::win32
