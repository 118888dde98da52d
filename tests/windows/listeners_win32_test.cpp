// The listening sockets that serve 127.0.0.1 on a port, as Windows' TCP tables give them, with
// the process that holds each.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "os/listeners.hpp"
#include "windows_test_support.hpp"

namespace {

// Winsock for the life of the test program's test.
class Winsock {
  public:
    Winsock() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~Winsock() {
        if (started_) {
            WSACleanup();
        }
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool started() const { return started_; }

  private:
    WSADATA data_{};
    bool started_ = false;
};

// A TCP socket of the test bound to `address` on a port the system picks, listening or not.
class BoundSocket {
  public:
    BoundSocket(int family, const char* address, bool listening) {
        socket_ = socket(family, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) {
            return;
        }
        if (family == AF_INET6) {
            // Dual-stack, so that a v4-mapped address can be bound.
            DWORD v6_only = 0;
            setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6_only),
                       sizeof v6_only);
        }
        sockaddr_storage storage{};
        int length = 0;
        if (family == AF_INET) {
            auto& in = reinterpret_cast<sockaddr_in&>(storage);
            in.sin_family = AF_INET;
            inet_pton(AF_INET, address, &in.sin_addr);
            length = sizeof in;
        } else {
            auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
            in6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &in6.sin6_addr);
            length = sizeof in6;
        }
        if (bind(socket_, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
            (listening && listen(socket_, SOMAXCONN) != 0) ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
            return;
        }
        const u_short port = family == AF_INET
                                 ? reinterpret_cast<const sockaddr_in&>(storage).sin_port
                                 : reinterpret_cast<const sockaddr_in6&>(storage).sin6_port;
        port_ = ntohs(port);
    }
    ~BoundSocket() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    // The port, or nothing when the socket could not be made, bound or made to listen.
    std::optional<std::uint16_t> port() const { return port_; }
    // Turns keep-alive probes on; whether that worked.
    bool keep_alive() const {
        BOOL on = TRUE;
        return setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on),
                          sizeof on) == 0;
    }
    void close() {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    std::optional<std::uint16_t> port_;
};

struct Case {
    const char* name;
    int family;
    const char* address;
    bool serves_loopback;  // a connection to 127.0.0.1 reaches it
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class Win32LoopbackListeners : public testing::TestWithParam<Case> {
  protected:
    Winsock winsock_;
};

TEST_P(Win32LoopbackListeners, AreTheListenersThatServe127001WithTheirProcess) {
    const Case& c = GetParam();
    ASSERT_TRUE(winsock_.started());
    const BoundSocket listener(c.family, c.address, true);
    ASSERT_TRUE(listener.port().has_value()) << "cannot listen on " << c.address;

    const auto found = os::loopback_listeners(*listener.port());
    ASSERT_TRUE(found.ok()) << os::describe(found.error());
    std::vector<os::Listener> expected;
    if (c.serves_loopback) {
        // Wine (8.0) names no owner here: its server, not the program, makes the socket, binds
        // it and listens on it, and its table names only a process that holds the socket's
        // descriptor. Windows names the test program.
        expected.push_back(os::Listener{windows_test::under_wine()
                                            ? std::nullopt
                                            : std::optional<long>(GetCurrentProcessId())});
    }
    EXPECT_EQ(found.value(), expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, Win32LoopbackListeners,
                         testing::Values(Case{"loopback", AF_INET, "127.0.0.1", true},
                                         Case{"any_ipv4", AF_INET, "0.0.0.0", true},
                                         Case{"any_ipv6", AF_INET6, "::", true},
                                         Case{"mapped_loopback", AF_INET6, "::ffff:127.0.0.1",
                                              true},
                                         Case{"other_loopback_ipv4", AF_INET, "127.0.0.2", false},
                                         Case{"loopback_ipv6", AF_INET6, "::1", false}),
                         [](const testing::TestParamInfo<Case>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(Win32LoopbackListenersOfAPort, AListenerHeldByTheProgramNamesIt) {
    // Setting an option is done by the program itself under Wine too, which then holds the
    // socket's descriptor, so that Wine's table names it, as Windows' always does.
    const Winsock winsock;
    ASSERT_TRUE(winsock.started());
    const BoundSocket listener(AF_INET, "127.0.0.1", true);
    ASSERT_TRUE(listener.port().has_value());
    ASSERT_TRUE(listener.keep_alive());
    const auto found = os::loopback_listeners(*listener.port());
    ASSERT_TRUE(found.ok()) << os::describe(found.error());
    EXPECT_EQ(found.value(),
              std::vector<os::Listener>{os::Listener{static_cast<long>(GetCurrentProcessId())}});
}

TEST(Win32LoopbackListenersOfAPort, ABoundSocketThatDoesNotListenIsNone) {
    const Winsock winsock;
    ASSERT_TRUE(winsock.started());
    const BoundSocket bound(AF_INET, "127.0.0.1", false);
    ASSERT_TRUE(bound.port().has_value());
    const auto found = os::loopback_listeners(*bound.port());
    ASSERT_TRUE(found.ok()) << os::describe(found.error());
    EXPECT_EQ(found.value(), std::vector<os::Listener>{});
}

TEST(Win32LoopbackListenersOfAPort, AClosedListenerIsGone) {
    const Winsock winsock;
    ASSERT_TRUE(winsock.started());
    BoundSocket listener(AF_INET, "127.0.0.1", true);
    ASSERT_TRUE(listener.port().has_value());
    const std::uint16_t port = *listener.port();
    const auto before = os::loopback_listeners(port);
    ASSERT_TRUE(before.ok()) << os::describe(before.error());
    ASSERT_EQ(before.value().size(), 1u);

    listener.close();
    const auto after = os::loopback_listeners(port);
    ASSERT_TRUE(after.ok()) << os::describe(after.error());
    EXPECT_EQ(after.value(), std::vector<os::Listener>{});
}

}  // namespace
