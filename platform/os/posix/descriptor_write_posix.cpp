/*
 * Loops raw write calls until all bytes are out; SIGPIPE must be ignored first for a lost pipe
 * reader to yield false.
 */
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os/descriptor_write.hpp"

namespace os {

bool write_to_descriptor(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t taken = ::write(fd, bytes.data(), bytes.size());
        if (taken < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;  // EBADF (no such stream), EPIPE, ENOSPC, ...
        }
        // No progress on a non-empty request; looping on could spin forever.
        if (taken == 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(taken));
    }
    return true;
}

void ignore_broken_pipes() noexcept {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace os
