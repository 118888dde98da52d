#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "os/result.hpp"

namespace os {

// A TCP socket listening on a port, with the process that holds it when the system tells.
struct Listener {
    std::optional<long> pid;
    friend bool operator==(const Listener&, const Listener&) = default;
};

// The sockets of this network namespace listening on TCP `port` that serve 127.0.0.1: bound to
// 127.0.0.1, to 0.0.0.0, to [::] or to [::ffff:127.0.0.1], IPv4 and IPv6 alike. On Linux from
// /proc/net/tcp and /proc/net/tcp6, the holder found among the descriptors in /proc/<pid>/fd; on
// Windows from the TCP tables with owners. Fails when the system's tables cannot be read. Any
// thread.
Result<std::vector<Listener>> loopback_listeners(std::uint16_t port);

}  // namespace os
