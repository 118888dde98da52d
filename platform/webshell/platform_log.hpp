#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace webshell {

enum class PlatformLogLevel { error, warn, info, debug, trace };

// Where in its writer's source a record was written: a file, and a line (0 when the writer gave
// none that reads as a number).
struct PlatformLogPlace {
    std::string_view file;
    std::uint_least32_t line = 0;
    friend bool operator==(const PlatformLogPlace&, const PlatformLogPlace&) = default;
};

// One record of the platform beneath the shell (the engine and the libraries it rests on) or of
// the shell itself: how grave it is, the component that wrote it ("webshell" for the shell's
// own), its text, and its place when the writer names one. The texts live for the duration of
// the call that hands the record on.
struct PlatformLogRecord {
    PlatformLogLevel level = PlatformLogLevel::info;
    std::string_view source;
    std::string_view message;
    std::optional<PlatformLogPlace> place;
};

// Receives every platform record. Called from any thread.
using PlatformLogHook = std::function<void(const PlatformLogRecord& record)>;

// Routes the platform's records to `hook` from now on. Called once, before the window exists.
void set_platform_log_hook(PlatformLogHook hook);

}  // namespace webshell
