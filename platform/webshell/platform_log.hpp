#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace webshell {

enum class PlatformLogLevel { error, warn, info, debug, trace };

// Where a platform message was written, when its writer says so (GLib's CODE_FILE and CODE_LINE
// fields); an empty file and line 0 when it does not.
struct PlatformLogPlace {
    std::string_view file;
    std::uint_least32_t line = 0;
};

// Receives the messages of GLib, GTK and WebKit: their level, their log domain, their text and
// the place they were written. The texts live for the duration of the call.
using PlatformLogHook =
    std::function<void(PlatformLogLevel level, std::string_view domain, std::string_view message,
                       const PlatformLogPlace& place)>;

// Routes the platform's messages to `hook` from now on. Called once, before the window exists.
void set_platform_log_hook(PlatformLogHook hook);

}  // namespace webshell
