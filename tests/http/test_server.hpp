#pragma once

// A raw HTTP test server on 127.0.0.1 and an ephemeral port: it reads each request's head, records
// it, and answers with the exact bytes a router returns, so that tests can send what no real
// server library would (malformed status lines, stalls, redirect chains). One thread serves the
// connections one after another; the server stops and closes every socket when destroyed.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/scoped_env.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace test_http {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket NO_SOCKET = INVALID_SOCKET;
constexpr int SOCKET_TYPE = SOCK_STREAM;
constexpr int SEND_FLAGS = 0;
inline Socket accept_connection(Socket listener) {
    return ::accept(listener, nullptr, nullptr);
}
inline void close_socket(Socket s) {
    closesocket(s);
}
inline int poll_sockets(pollfd* fds, unsigned long count, int timeout_ms) {
    return WSAPoll(fds, count, timeout_ms);
}
#else
using Socket = int;
constexpr Socket NO_SOCKET = -1;
// Sockets are not inherited by the processes that a test starts.
constexpr int SOCKET_TYPE = SOCK_STREAM | SOCK_CLOEXEC;
// A client that hangs up early must not end the test process with SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
inline Socket accept_connection(Socket listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
inline void close_socket(Socket s) {
    ::close(s);
}
inline int poll_sockets(pollfd* fds, nfds_t count, int timeout_ms) {
    return ::poll(fds, count, timeout_ms);
}
#endif

// What the server does with one request.
struct Reply {
    std::string bytes;       // sent as they are; may be empty
    bool keep_open = false;  // hold the connection open until the server stops (a stall)
};

inline Reply silent() {
    return Reply{"", true};
}

// A complete response with a Content-Length body, closing the connection.
inline Reply response(int status, std::string extra_headers = "", std::string body = "") {
    return Reply{"HTTP/1.1 " + std::to_string(status) + " Test\r\n" + extra_headers +
                     "Content-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body,
                 false};
}

using Router = std::function<Reply(const std::string& path)>;

class TestServer {
  public:
    explicit TestServer(Router router) : router_(std::move(router)) {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listener_ = ::socket(AF_INET, SOCKET_TYPE, 0);
        if (listener_ == NO_SOCKET) {
            throw std::runtime_error("socket failed");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close_socket(listener_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    ~TestServer() {
        stop_ = true;
        thread_.join();
        for (Socket s : held_) {
            close_socket(s);
        }
        close_socket(listener_);
    }

    int port() const {
        return port_;
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The heads of the requests received so far (request line and header lines).
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int connections() const {
        return connections_.load();
    }

  private:
    // Waits until `s` is readable; false on timeout, on error or when the server stops.
    bool wait_readable(Socket s, std::chrono::steady_clock::time_point deadline) {
        while (!stop_) {
            pollfd entry{};
            entry.fd = s;
            entry.events = POLLIN;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            const int ready =
                poll_sockets(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            if (ready > 0) {
                return true;
            }
            if (ready < 0) {
                return false;
            }
        }
        return false;
    }

    // Reads up to the blank line that ends the request head; nothing if it never comes.
    std::optional<std::string> read_head(Socket s) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!wait_readable(s, deadline)) {
                return std::nullopt;
            }
            const auto got = ::recv(s, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return std::nullopt;
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }
        return head.substr(0, head.find("\r\n\r\n"));
    }

    void send_all(Socket s, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const auto n =
                ::send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), SEND_FLAGS);
            if (n <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    void serve() {
        const auto forever = std::chrono::steady_clock::time_point::max();
        while (wait_readable(listener_, forever)) {
            const Socket s = accept_connection(listener_);
            if (s == NO_SOCKET) {
                continue;
            }
            ++connections_;
            const auto head = read_head(s);
            if (!head) {
                close_socket(s);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(*head);
            }
            // "GET /path HTTP/1.1"
            const auto first_space = head->find(' ');
            const auto second_space = head->find(' ', first_space + 1);
            const std::string path = head->substr(first_space + 1, second_space - first_space - 1);
            const Reply reply = router_(path);
            send_all(s, reply.bytes);
            if (reply.keep_open) {
                held_.push_back(s);
            } else {
                close_socket(s);
            }
        }
    }

    Router router_;
    Socket listener_ = NO_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<Socket> held_;  // only touched by the serving thread, then by the destructor
    std::thread thread_;
};

// A loopback port on which nothing listens: one the system just handed out and took back.
inline int unused_port() {
    const TestServer probe([](const std::string&) { return silent(); });
    return probe.port();
}

using test_support::ScopedEnv;

}  // namespace test_http
