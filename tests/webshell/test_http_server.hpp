#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webshell::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 and an ephemeral port, on a thread of its own, for pages
// and redirects in navigation tests. Every connection gets one response and is closed. Stops
// when destroyed.
class TestHttpServer {
  public:
    struct Response {
        int status = 200;
        std::string location;  // sent as Location when not empty
        std::string body;
    };

    // Serves `routes` by exact request path; any other path answers 404.
    explicit TestHttpServer(std::map<std::string, Response> routes);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const noexcept { return port_; }
    // "http://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const;
    // The request paths received so far, in order.
    std::vector<std::string> requests() const;
    bool received(const std::string& path) const;

  private:
    void serve();
    void answer(int connection);

    const std::map<std::string, Response> routes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace webshell::testing
