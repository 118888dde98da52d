#pragma once

#include <functional>
#include <string_view>

namespace webshell {

enum class PlatformLogLevel { error, warn, info, debug, trace };

// Receives the messages of GLib, GTK and WebKit: their level, their log domain and their text.
using PlatformLogHook =
    std::function<void(PlatformLogLevel level, std::string_view domain, std::string_view message)>;

// Routes the platform's messages to `hook` from now on. Called once, before the window exists.
void set_platform_log_hook(PlatformLogHook hook);

}  // namespace webshell
