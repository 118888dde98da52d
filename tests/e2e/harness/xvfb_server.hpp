#pragma once

#include <optional>
#include <string>

#include "harness/subprocess.hpp"

namespace corvessa::e2e {

// Owns one Xvfb server (1920x1080, 24 bits, no TCP) on a display number that the server picks
// itself, so that tests running side by side never share a display. Starting waits until the
// server accepts clients; destroying kills and reaps it. Used from one thread.
class XvfbServer {
  public:
    // Throws std::runtime_error when Xvfb is missing or does not come up.
    XvfbServer();

    // The display name, such as ":3".
    const std::string& display() const noexcept { return display_; }

    static bool available();

  private:
    std::optional<Subprocess> process_;
    std::string display_;
};

}  // namespace corvessa::e2e
