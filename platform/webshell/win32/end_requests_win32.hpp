#pragma once

#include <functional>
#include <string_view>

namespace webshell::win32 {

// The system's polite requests to end the program, as the engine hands them to the neutral code:
// the callback given to watch_end_requests, kept until the engine stops. Shared by the engine and
// its windows, which are the ones that hear the end of the session. UI thread only.
class EndRequests {
  public:
    void watch(std::function<void(std::string_view why)> on_request);
    void stop() noexcept;

    // The session is ending: the callback hears it, once, and has done all it does before this
    // returns, since the system may end the process as soon as the window has answered. The
    // callback may destroy the window that asks.
    void session_ending();

  private:
    std::function<void(std::string_view why)> on_request_;
    bool handed_on_ = false;
};

}  // namespace webshell::win32
