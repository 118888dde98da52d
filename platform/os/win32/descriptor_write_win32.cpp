#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "os/descriptor_write.hpp"

namespace os {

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

void ignore_broken_pipes() noexcept {}

}  // namespace os
