#pragma once

#include <memory>
#include <string_view>

#include "webshell/platform_log.hpp"

namespace webshell {

// The platform log hook now in force, shared by the engines. Either may be called from any
// thread; a message being handed over keeps the hook it read alive.

// Replaces the hook; an empty one means none.
void store_platform_log_hook(PlatformLogHook hook);

// The hook now in force, or nullptr when none is set.
std::shared_ptr<const PlatformLogHook> current_platform_log_hook();

// Hands one record of the webshell's own (source "webshell", no place) to the hook in force; with
// none set, writes it to standard error (and on Windows to the debugger's channel).
void log_through_hook(PlatformLogLevel level, std::string_view message) noexcept;

}  // namespace webshell
