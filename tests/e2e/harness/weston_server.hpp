#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "harness/subprocess.hpp"

namespace corvessa::e2e {

// Owns one weston compositor on its headless backend, drawing with pixman, whose socket lies in
// `runtime_dir` (the clients' XDG_RUNTIME_DIR), so that tests running side by side never share a
// compositor. Starting waits until the socket is there; destroying kills and reaps weston. Used
// from one thread.
class WestonServer {
  public:
    // Throws std::runtime_error when weston is missing or does not come up.
    explicit WestonServer(const std::filesystem::path& runtime_dir);

    // The socket's name, as WAYLAND_DISPLAY names it for clients with the same runtime folder.
    const std::string& socket() const noexcept { return socket_; }

    static bool available();

  private:
    std::optional<Subprocess> process_;
    std::string socket_;
};

}  // namespace corvessa::e2e
