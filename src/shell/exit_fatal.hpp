#pragma once

#include <string_view>

namespace corvessa {

// Writes `message` and a line feed to standard error and ends the process with status 101.
// Nothing else runs: no destructors, no handlers, so detached threads cannot race the exit.
[[noreturn]] void exit_fatal(std::string_view message) noexcept;

}  // namespace corvessa
