#include "logging/descriptor_write.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstdint>

namespace corvessa {

#ifdef _WIN32

namespace {

// The OS handle behind a descriptor. The standard streams come from GetStdHandle, which simply
// answers null in a process without a console; asking the C runtime about a descriptor it does not
// have would run its invalid-parameter handler instead.
HANDLE handle_of(int fd) noexcept {
    if (fd == STDOUT_DESCRIPTOR) {
        return GetStdHandle(STD_OUTPUT_HANDLE);
    }
    if (fd == STDERR_DESCRIPTOR) {
        return GetStdHandle(STD_ERROR_HANDLE);
    }
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

bool write_to_descriptor(int fd, std::string_view bytes) noexcept {
    // Written to the handle directly: the C runtime's text mode would turn LF into CR LF.
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
        reinterpret_cast<std::intptr_t>(handle) == -2) {
        return false;  // no console and no redirection: nothing to write to
    }
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD taken = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &taken, nullptr) || taken == 0) {
            return false;
        }
        bytes.remove_prefix(taken);
    }
    return true;
}

#else

bool write_to_descriptor(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t taken = ::write(fd, bytes.data(), bytes.size());
        if (taken < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;  // EBADF (no such stream), EPIPE, ENOSPC, ...
        }
        if (taken == 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(taken));
    }
    return true;
}

#endif

}  // namespace corvessa
