#include "end_requests_win32.hpp"

#include <functional>
#include <string_view>
#include <utility>

namespace webshell::win32 {

void EndRequests::watch(std::function<void(std::string_view why)> on_request) {
    on_request_ = std::move(on_request);
    handed_on_ = false;
}

void EndRequests::stop() noexcept {
    on_request_ = nullptr;
}

void EndRequests::session_ending() {
    // Every top-level window of the program hears the end of the session; the first one hands it
    // on, and the closes it leads to take the others down.
    if (handed_on_ || !on_request_) {
        return;
    }
    handed_on_ = true;
    // A copy: the callback may stop the watch.
    const auto on_request = on_request_;
    on_request("the end of the session");
}

}  // namespace webshell::win32
