// http::get_status against one table of test servers: refused, silent, every kind of status,
// redirect chains, malformed answers, stalls, proxies in the environment.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "http/http_get.hpp"
#include "test_server.hpp"

namespace {

using test_http::Reply;
using test_http::response;
using test_http::TestServer;

// The probe's settings: 2 s for everything, four redirects in a row at most.
http::GetOptions probe_options() {
    return http::GetOptions{std::chrono::seconds(2), 4};
}

// Answers by path:
//   /status/N       status N, empty body        /body/N       status N with a body
//   /redirect/N     N redirects in a row, then 200
//   /loop           a redirect to itself        /absolute     307 to the absolute URL of
//   /status/200 /to-ftp         a redirect to ftp://        /300-no-location   300 with no Location
//   /304-location   304 with a Location (not a redirect that is followed)
//   /interim        100 Continue, then 200      /http10       an HTTP/1.0 answer without length
//   /malformed      a status line that is not HTTP       /bad-code   "HTTP/1.1 2x0"
//   /close          closes without answering    /silent       never answers
//   /stall-body     headers, then part of the body, then nothing
//   /stall-headers  part of the headers, then nothing
Reply route(const std::string& path, int port) {
    auto number_after = [&](const std::string& prefix) {
        return std::stoi(path.substr(prefix.size()));
    };
    if (path.rfind("/status/", 0) == 0) {
        return response(number_after("/status/"));
    }
    if (path.rfind("/body/", 0) == 0) {
        return response(number_after("/body/"), "Content-Type: text/plain\r\n", "some body text");
    }
    if (path.rfind("/redirect/", 0) == 0) {
        const int left = number_after("/redirect/");
        if (left == 0) {
            return response(200);
        }
        return response(302, "Location: /redirect/" + std::to_string(left - 1) + "\r\n", "moved");
    }
    if (path == "/loop") {
        return response(302, "Location: /loop\r\n");
    }
    if (path == "/absolute") {
        return response(307,
                        "Location: http://127.0.0.1:" + std::to_string(port) + "/status/200\r\n");
    }
    if (path == "/to-ftp") {
        return response(302, "Location: ftp://127.0.0.1/file\r\n");
    }
    if (path == "/300-no-location") {
        return response(300);
    }
    if (path == "/304-location") {
        return response(304, "Location: /status/500\r\n");
    }
    if (path == "/interim") {
        return Reply{"HTTP/1.1 100 Continue\r\n\r\n" + response(200).bytes, false};
    }
    if (path == "/http10") {
        return Reply{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil close", false};
    }
    if (path == "/malformed") {
        return Reply{"HELLO THERE\r\n\r\n", false};
    }
    if (path == "/bad-code") {
        return Reply{"HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", false};
    }
    if (path == "/close") {
        return Reply{"", false};
    }
    if (path == "/stall-body") {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nthe first bytes", true};
    }
    if (path == "/stall-headers") {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", true};
    }
    return test_http::silent();
}

struct Case {
    const char* name;
    const char* path;
    std::optional<int> expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class GetStatus : public testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<TestServer>(
            [](const std::string& path) { return route(path, port_); });
        port_ = server_->port();
    }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<TestServer> server_;
    static int port_;
};
std::unique_ptr<TestServer> GetStatus::server_;
int GetStatus::port_ = 0;

TEST_P(GetStatus, AnswersWithTheFinalStatusOrNothing) {
    const Case& c = GetParam();
#ifdef _WIN32
    // Wine's WinHTTP rejects an interim "100 Continue" before the final answer (error 12152);
    // Windows' own WinHTTP skips interim answers, which Wine cannot show here.
    if (std::string_view(c.name) == "interim_response_first") {
        GTEST_SKIP() << "interim answers are not supported by Wine's WinHTTP";
    }
#endif
    EXPECT_EQ(http::get_status(server_->url(c.path), probe_options()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, GetStatus,
    testing::Values(
        Case{"ok_without_body", "/status/200", 200}, Case{"ok_with_body", "/body/200", 200},
        Case{"no_content", "/status/204", 204}, Case{"no_content_with_body", "/body/204", 204},
        Case{"not_found", "/body/404", 404}, Case{"server_error", "/status/500", 500},
        Case{"unavailable", "/body/503", 503}, Case{"redirect_to_ok", "/redirect/1", 200},
        Case{"four_redirects", "/redirect/4", 200},
        Case{"five_redirects", "/redirect/5", std::nullopt},
        Case{"redirect_loop", "/loop", std::nullopt}, Case{"absolute_redirect", "/absolute", 200},
        Case{"redirect_to_ftp", "/to-ftp", std::nullopt},
        Case{"multiple_choices_without_location", "/300-no-location", 300},
        Case{"not_modified_is_final", "/304-location", 304},
        Case{"interim_response_first", "/interim", 200},
        Case{"http_1_0_until_close", "/http10", 200}, Case{"not_http", "/malformed", std::nullopt},
        Case{"bad_status_code", "/bad-code", std::nullopt},
        Case{"closed_without_answer", "/close", std::nullopt},
        Case{"never_answers", "/silent", std::nullopt},
        Case{"headers_never_end", "/stall-headers", std::nullopt},
        // Answers at once: the body is never waited for.
        Case{"stalled_body", "/stall-body", 200}),
    [](const testing::TestParamInfo<Case>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(GetStatusFailures, NothingListeningIsNoAnswer) {
    EXPECT_EQ(http::get_status(
                  "http://127.0.0.1:" + std::to_string(test_http::unused_port()) + "/api/health",
                  probe_options()),
              std::nullopt);
}

TEST(GetStatusFailures, UnusableUrlsAreNoAnswer) {
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/file", "file:///etc/hostname"}) {
        EXPECT_EQ(http::get_status(url, probe_options()), std::nullopt) << url;
    }
}

// Header names and values of a request head, the request line under "".
std::map<std::string, std::string> parse_head(const std::string& head) {
    std::map<std::string, std::string> fields;
    std::istringstream in(head);
    std::string line;
    std::getline(in, line);
    fields[""] = line.substr(0, line.find_last_not_of('\r') + 1);
    while (std::getline(in, line)) {
        line = line.substr(0, line.find_last_not_of('\r') + 1);
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const auto value_start = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] =
            value_start == std::string::npos ? "" : line.substr(value_start);
    }
    return fields;
}

TEST(GetStatusRequest, SendsAPlainGetWithOnlyTheClientsDefaultHeaders) {
    TestServer server([](const std::string&) { return response(200); });
    ASSERT_EQ(http::get_status(server.url("/api/health"), probe_options()), 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    auto fields = parse_head(requests[0]);
    EXPECT_EQ(fields[""], "GET /api/health HTTP/1.1");
    std::set<std::string> names;
    for (const auto& [name, value] : fields) {
        if (!name.empty()) {
            names.insert(name);
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"Accept", "Host", "User-Agent"})) << requests[0];
    EXPECT_EQ(fields["Host"], "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(fields["Accept"], "*/*");
    EXPECT_FALSE(fields["User-Agent"].empty());
}

TEST(GetStatusRequest, EveryCallOpensAFreshConnection) {
    // The server would keep the connection for another request; the client must not reuse it.
    TestServer server([](const std::string&) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true};
    });
    ASSERT_EQ(http::get_status(server.url("/a"), probe_options()), 200);
    ASSERT_EQ(http::get_status(server.url("/b"), probe_options()), 200);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(GetStatusRequest, ProxySettingsInTheEnvironmentAreIgnored) {
    TestServer trap([](const std::string&) { return response(502); });
    TestServer server([](const std::string&) { return response(200); });
    const std::string proxy = "http://127.0.0.1:" + std::to_string(trap.port());
    test_http::ScopedEnv a("http_proxy", proxy);
    test_http::ScopedEnv b("HTTP_PROXY", proxy);
    test_http::ScopedEnv c("https_proxy", proxy);
    test_http::ScopedEnv d("HTTPS_PROXY", proxy);
    test_http::ScopedEnv e("all_proxy", proxy);
    test_http::ScopedEnv f("ALL_PROXY", proxy);
    test_http::ScopedEnv g("no_proxy", std::nullopt);
    test_http::ScopedEnv h("NO_PROXY", std::nullopt);
    EXPECT_EQ(http::get_status(server.url("/api/health"), probe_options()), 200);
    EXPECT_EQ(trap.connections(), 0);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
