#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvessa {

// An unrecoverable error. Nothing catches it but the top of a thread: on the UI thread it ends
// the process (exit_fatal), on the supervisor thread it ends only that thread.
class FatalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes `message` as an error record (standard output and the log file, once logging is set up;
// nowhere before), then with a line feed to standard error, and ends the process with status 101.
// Nothing else runs: no destructors, no handlers, so detached threads cannot race the exit.
[[noreturn]] void exit_fatal(std::string_view message,
                             std::source_location where = std::source_location::current()) noexcept;

}  // namespace corvessa
