#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace http {

struct GetOptions {
    // Bound on the whole exchange, counted from the start of the call: connecting, sending, and
    // receiving the status line and headers of the final response.
    std::chrono::milliseconds timeout{2000};
    // Redirect responses followed in a row; one more redirect response is a failure.
    int max_redirects = 4;
};

// One blocking GET of `url` with a fresh client, no proxy and no header of the caller's own.
// Returns the status code of the final response, read from its headers; the body is never read.
// Returns nothing for every failure to get a response (refused, timed out, malformed, too many
// redirects, any other transport error). Never throws.
std::optional<int> get_status(const std::string& url, const GetOptions& options) noexcept;

}  // namespace http
