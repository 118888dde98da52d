// The sockets that serve 127.0.0.1 on a port, with the process that holds them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "os/listeners.hpp"

namespace {

// A TCP socket of this process bound to `address` on `port` (0: any free one).
class TestSocket {
  public:
    // Does not throw or report: a step that fails here leaves `fd_` at -1, so callers must check
    // ok() before using the socket.
    TestSocket(int family, const char* address, std::uint16_t port, bool listen) {
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return;
        }
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Each family fills in its own address structure, with the port in network byte order.
        // Port 0 lets the system choose, and port() tells which one it took.
        bool bound = false;
        if (family == AF_INET) {
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_port = htons(port);
            ::inet_pton(AF_INET, address, &in.sin_addr);
            bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
        } else {
            sockaddr_in6 in6{};
            in6.sin6_family = AF_INET6;
            in6.sin6_port = htons(port);
            ::inet_pton(AF_INET6, address, &in6.sin6_addr);
            // Only IPv6, so that the IPv4 side of the same port stays free, except for an
            // IPv4-mapped address, which is the IPv4 side.
            if (!IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
                ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            }
            bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&in6), sizeof in6) == 0;
        }
        // With `listen` false the socket stays merely bound, which one of the cases needs. On
        // failure the descriptor is closed here and reset, so the destructor does not close it
        // again.
        if (!bound || (listen && ::listen(fd_, 1) != 0)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // A copy would close the same descriptor twice.
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;
    ~TestSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool ok() const { return fd_ >= 0; }
    // Asks the system for the bound address, since the constructor may have been given port 0.
    // Call it only when ok() is true.
    std::uint16_t port() const {
        sockaddr_storage address{};
        // Large enough for either family; `ss_family` then tells which structure to read the port
        // from.
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        return ntohs(address.ss_family == AF_INET
                         ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                         : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }

  private:
    int fd_ = -1;
};

// Tries a real bind to ::1, as IPv6 may be compiled in yet switched off. The probe's port is
// released on return.
bool has_ipv6_loopback() {
    const TestSocket probe(AF_INET6, "::1", 0, false);
    return probe.ok();
}

struct ListenerCase {
    // Also used as the suffix of the test's name, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    int family;
    const char* address;
    bool listen;
    bool serves_loopback;
};

// Found by GoogleTest through argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const ListenerCase& c, std::ostream* out) {
    *out << c.name;
}

class LoopbackListeners : public ::testing::TestWithParam<ListenerCase> {};

TEST_P(LoopbackListeners, CountsWhatServes127001WithItsHolder) {
    const auto& c = GetParam();
    if (c.family == AF_INET6 && !has_ipv6_loopback()) {
        GTEST_SKIP() << "no IPv6 here";
    }
    // A port chosen by the system keeps the test clear of other programs' listeners, which would
    // otherwise appear in the result.
    const TestSocket socket(c.family, c.address, 0, c.listen);
    ASSERT_TRUE(socket.ok());
    const auto listeners = os::loopback_listeners(socket.port());
    ASSERT_TRUE(listeners) << os::describe(listeners.error());
    // The socket belongs to this very process, so the expected holder is our own process id, or an
    // empty list when the case does not count.
    const std::vector<os::Listener> expected =
        c.serves_loopback ? std::vector<os::Listener>{{static_cast<long>(::getpid())}}
                          : std::vector<os::Listener>{};
    EXPECT_EQ(listeners.value(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackListeners,
    ::testing::Values(ListenerCase{"Loopback", AF_INET, "127.0.0.1", true, true},
                      ListenerCase{"AnyIPv4", AF_INET, "0.0.0.0", true, true},
                      ListenerCase{"AnyIPv6", AF_INET6, "::", true, true},
                      ListenerCase{"MappedLoopback", AF_INET6, "::ffff:127.0.0.1", true, true},
                      ListenerCase{"OtherLoopbackAddress", AF_INET, "127.0.0.2", true, false},
                      ListenerCase{"IPv6Loopback", AF_INET6, "::1", true, false},
                      ListenerCase{"BoundButNotListening", AF_INET, "127.0.0.1", false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LoopbackListenersOnAPort, ListsEachSocketOnce) {
    const TestSocket first(AF_INET, "127.0.0.1", 0, true);
    ASSERT_TRUE(first.ok());
    if (!has_ipv6_loopback()) {
        GTEST_SKIP() << "no IPv6 here";
    }
    // Takes the port that the first socket was given. The bind succeeds beside it because
    // TestSocket limits "::" to IPv6, leaving the IPv4 side to the first.
    const TestSocket second(AF_INET6, "::", first.port(), true);
    ASSERT_TRUE(second.ok());
    const auto listeners = os::loopback_listeners(first.port());
    ASSERT_TRUE(listeners);
    const os::Listener ours{static_cast<long>(::getpid())};
    // Two equal entries are expected: the list has one per socket and is not merged by process. As
    // both are equal, their order does not matter.
    EXPECT_EQ(listeners.value(), (std::vector<os::Listener>{ours, ours}));
}

}  // namespace
