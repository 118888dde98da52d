#include "backend/terminate_on_close.hpp"

#include <optional>
#include <utility>

#include "backend/backend_process.hpp"
#include "backend/backend_tree.hpp"

namespace corvessa {

void terminate_on_close(BackendProcess& backend) {
    auto guard = backend.lock();
    guard.mark_closing();
    std::optional<os::Child> child = std::exchange(guard.slot(), std::nullopt);
    if (child) {
        // The window closes whatever happens here; a backend that already ended is no failure.
        (void)child->terminate();
        // A tree whose processes held the port after the shell ended would keep the next start
        // from its backend: the close waits, bounded, until the last of them is gone.
        wait_for_backend_tree_end(*child);
    }
    // The record is released when `child` goes out of scope, without reaping the process.
}

}  // namespace corvessa
