#include <cerrno>
#include <cstring>
#include <string>

#include "os/result.hpp"

namespace os {
namespace {

// strerror_r comes in two flavours: the XSI one fills the buffer and returns an int, the GNU one
// may return a pointer to a static string instead. These overloads accept whichever the C
// library declares.
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* message_of(const char* result, const char*) {
    return result;
}

}  // namespace

Error error_from_code(int code) {
    char buffer[256] = {};
    // strerror is not thread-safe; strerror_r is.
    const char* message = message_of(strerror_r(code, buffer, sizeof buffer), buffer);
    std::string text = message != nullptr ? message : "Unknown error " + std::to_string(code);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t')) {
        text.pop_back();
    }
    return Error{code, std::move(text)};
}

Error last_error() {
    return error_from_code(errno);
}

}  // namespace os
