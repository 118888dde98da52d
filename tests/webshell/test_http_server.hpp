#pragma once

#include <map>
#include <string>
#include <vector>

#include "http/test_server.hpp"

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

    int port() const noexcept { return server_.port(); }
    // "http://127.0.0.1:<port><path>".
    std::string url(const std::string& path) const { return server_.url(path); }
    // The request paths received so far, in order.
    std::vector<std::string> requests() const;
    bool received(const std::string& path) const;

  private:
    test_http::TestServer server_;
};

}  // namespace webshell::testing
