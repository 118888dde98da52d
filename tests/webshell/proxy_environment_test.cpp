// The proxies the environment names, as the web view is given them: the user's proxies stay, and
// loopback always goes direct.
#include "webshell/gtk/proxy_environment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webshell::gtk {
namespace {

using Variables = std::map<std::string, std::string>;
using Schemes = std::vector<std::pair<std::string, std::string>>;
using Hosts = std::vector<std::string>;

// Expected at the end of the ignore list in every case below, after whatever no_proxy names.
const Hosts LOOPBACK = {"localhost", "127.0.0.0/8", "::1"};

// Replaces the process environment with a map, so the tests neither read nor change real
// variables. An absent name gives null and an empty value gives "", which keeps the two apart for
// the code under test. The pointers lead into the caller's map, which outlives the call.
std::optional<ProxyEnvironment> read(const Variables& variables) {
    return proxy_from_environment([&](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

struct Case {
    const char* name;
    Variables variables;
    std::optional<std::string> default_proxy;
    Schemes by_scheme;
    Hosts ignore_hosts;
};

TEST(ProxyEnvironment, KeepsTheUsersProxiesAndSendsLoopbackDirect) {
    const Case cases[] = {
        {"lower case",
         {{"http_proxy", "http://proxy:3128"}},
         std::nullopt,
         {{"http", "http://proxy:3128"}},
         LOOPBACK},
        {"upper case",
         {{"HTTP_PROXY", "http://proxy:3128"}},
         std::nullopt,
         {{"http", "http://proxy:3128"}},
         LOOPBACK},
        {"lower case wins",
         {{"http_proxy", "http://lower:1"}, {"HTTP_PROXY", "http://upper:2"}},
         std::nullopt,
         {{"http", "http://lower:1"}},
         LOOPBACK},
        {"every scheme and a default",
         {{"http_proxy", "http://a:1"},
          {"https_proxy", "socks5://b:2"},
          {"FTP_PROXY", "c:3"},
          {"all_proxy", "http://d:4"}},
         "http://d:4",
         {{"http", "http://a:1"}, {"https", "socks5://b:2"}, {"ftp", "http://c:3"}},
         LOOPBACK},
        {"no_proxy entries come first",
         {{"https_proxy", "http://p:8080"}, {"no_proxy", " .corp.example, 10.0.0.0/8 ,,intra "}},
         std::nullopt,
         {{"https", "http://p:8080"}},
         {".corp.example", "10.0.0.0/8", "intra", "localhost", "127.0.0.0/8", "::1"}},
        {"only a default",
         {{"ALL_PROXY", "http://all:1"}, {"NO_PROXY", "x"}},
         "http://all:1",
         {},
         {"x", "localhost", "127.0.0.0/8", "::1"}},
    };
    for (const Case& c : cases) {
        const auto proxies = read(c.variables);
        // Ends the test before an empty optional would be dereferenced below.
        ASSERT_TRUE(proxies.has_value()) << c.name;
        EXPECT_EQ(proxies->default_proxy, c.default_proxy) << c.name;
        EXPECT_EQ(proxies->by_scheme, c.by_scheme) << c.name;
        EXPECT_EQ(proxies->ignore_hosts, c.ignore_hosts) << c.name;
    }
}

// Without a usable proxy the result is nullopt, not an object holding just the loopback hosts.
// That covers an empty environment, a no_proxy with nothing to except from, a variable set to the
// empty string and socks_proxy, which does not count as a proxy here.
TEST(ProxyEnvironment, NoProxyNamedLeavesTheSystemSettings) {
    for (const Variables& variables :
         {Variables{}, Variables{{"no_proxy", "x"}}, Variables{{"http_proxy", ""}},
          Variables{{"socks_proxy", "socks://s:1"}}}) {
        EXPECT_FALSE(read(variables).has_value());
    }
}

}  // namespace
}  // namespace webshell::gtk
