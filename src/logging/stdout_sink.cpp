#include "logging/stdout_sink.hpp"

#include <system_error>

namespace corvessa {

void StdoutSink::write(const LogRecord&, std::string_view line) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        // A windowed program usually has no standard output: the line is dropped, and so is one
        // the stream refuses, since there is nowhere better to say so.
        (void)os::write_to_descriptor(fd_, line);
    } catch (const std::system_error&) {
        // The lock could not be taken; the line is dropped.
    }
}

}  // namespace corvessa
