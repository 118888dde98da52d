/*
 * Answers each request from a fixed route table and reads the asked paths back out of the request
 * heads that the underlying server recorded. The table is moved into the handler at construction
 * and does not change afterwards, so a test supplies all its pages up front. requests() parses the
 * recorded heads anew on each call, and received() searches that result.
 */
#include "test_http_server.hpp"

#include <algorithm>
#include <utility>

namespace webshell::testing {

namespace {

const char* reason_of(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

test_http::Reply html_reply(const TestHttpServer::Response& response) {
    std::string reply =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason_of(response.status) + "\r\n";
    if (!response.location.empty()) {
        reply += "Location: " + response.location + "\r\n";
    }
    reply += "Content-Type: text/html; charset=utf-8\r\n";
    // size() counts bytes, which is what HTTP wants: an "é" in a UTF-8 body counts as 2.
    reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += response.body;
    return {std::move(reply), false};
}

}  // namespace

TestHttpServer::TestHttpServer(std::map<std::string, Response> routes)
    : server_([routes = std::move(routes)](const std::string& path) {
          const auto route = routes.find(path);
          return html_reply(route != routes.end() ? route->second : Response{404, "", ""});
      }) {}

std::vector<std::string> TestHttpServer::requests() const {
    // Each head starts with its request line, "GET /path HTTP/1.1".
    std::vector<std::string> paths;
    for (const std::string& head : server_.requests()) {
        const auto first_space = head.find(' ');
        // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so substr(4, 2) yields "/a".
        const auto second_space = head.find(' ', first_space + 1);
        paths.push_back(head.substr(first_space + 1, second_space - first_space - 1));
    }
    return paths;
}

bool TestHttpServer::received(const std::string& path) const {
    const auto seen = requests();
    return std::find(seen.begin(), seen.end(), path) != seen.end();
}

}  // namespace webshell::testing
