#pragma once

#include <stdexcept>

namespace corvessa {

// An unrecoverable error. Nothing catches it but the top of a thread: on the UI thread it ends
// the process (exit_fatal), on the supervisor thread it ends only that thread.
class FatalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace corvessa
