#include "backend/terminate_on_close.hpp"

#include <optional>
#include <utility>

#include "backend/backend_process.hpp"

namespace corvessa {

void terminate_on_close(BackendProcess& backend) {
    auto guard = backend.lock();
    guard.mark_closing();
    std::optional<os::Child> child = std::exchange(guard.slot(), std::nullopt);
    if (child) {
        // The window closes whatever happens here; a backend that already ended is no failure.
        (void)child->terminate();
    }
    // The record is released when `child` goes out of scope, without waiting for the process.
}

}  // namespace corvessa
