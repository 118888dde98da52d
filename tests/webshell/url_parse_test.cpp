/*
 * Feeds text to Url::parse and checks both outcomes: a table of accepted URLs with the components
 * they must split into, and a list of texts that must yield no value. The accepted rows run
 * through one parameterized test, so each is a case of its own, while the rejected texts share one
 * loop. Components are compared exactly, so the table also fixes what is normalised (the scheme's
 * case, escapes in a host name) and what stays as written.
 */
#include "webshell/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct Expected {
    std::string text;
    std::string scheme;
    std::optional<std::string> host;
    int port;
    std::string path;
    // No value and an empty value differ, here and for the fragment: "/?" has an empty query, "/"
    // has none.
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// GoogleTest prints the parameter of a failed case through this; without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << '"' << e.text << '"';
}

class UrlParse : public testing::TestWithParam<Expected> {};

TEST_P(UrlParse, SplitsIntoComponents) {
    const Expected& e = GetParam();
    const auto url = webshell::Url::parse(e.text);
    // Must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->text, e.text);
    EXPECT_EQ(url->scheme, e.scheme);
    EXPECT_EQ(url->host, e.host);
    EXPECT_EQ(url->port, e.port);
    EXPECT_EQ(url->path, e.path);
    EXPECT_EQ(url->query, e.query);
    EXPECT_EQ(url->fragment, e.fragment);
}

const std::optional<std::string> NONE;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Urls, UrlParse, testing::Values(
    Expected{"http://127.0.0.1:8000", "http", "127.0.0.1", 8000, "", NONE, NONE},
    Expected{"HTTPS://Example.COM/A/b?Q=1#Frag", "https", "Example.COM", -1, "/A/b", "Q=1", "Frag"},
    Expected{"http://[::1]:8000/api", "http", "::1", 8000, "/api", NONE, NONE},
    Expected{"http://[::]/", "http", "::", -1, "/", NONE, NONE},
    Expected{"http://[1:2:3:4:5:6:7:8]/", "http", "1:2:3:4:5:6:7:8", -1, "/", NONE, NONE},
    Expected{"http://[fe80::1%25eth0]/", "http", "fe80::1%25eth0", -1, "/", NONE, NONE},
    Expected{"http://[::ffff:127.0.0.1]/", "http", "::ffff:127.0.0.1", -1, "/", NONE, NONE},
    Expected{"http://[1::]/", "http", "1::", -1, "/", NONE, NONE},
    Expected{"http://u:p@127.0.0.1/", "http", "127.0.0.1", -1, "/", NONE, NONE},
    Expected{"http://127.0.0.1/a%20b?x=%26y#%25", "http", "127.0.0.1", -1, "/a%20b", "x=%26y", "%25"},
    // Path, query and fragment stay as written, escapes and stray '%' alike: only the scheme and
    // the host decide.
    Expected{"http://127.0.0.1/%41?%42#%43", "http", "127.0.0.1", -1, "/%41", "%42", "%43"},
    Expected{"http://127.0.0.1:8000/search?q=50%", "http", "127.0.0.1", 8000, "/search", "q=50%", NONE},
    Expected{"http://127.0.0.1/50%/%zz?%#%%", "http", "127.0.0.1", -1, "/50%/%zz", "%", "%%"},
    Expected{"http://127.0.0.1/%00%C3%28?a\\b#\\", "http", "127.0.0.1", -1, "/%00%C3%28", "a\\b", "\\"},
    Expected{"http://a@b@127.0.0.1:/", "http", "127.0.0.1", -1, "/", NONE, NONE},
    Expected{"http://127.0.0.1/?", "http", "127.0.0.1", -1, "/", "", NONE},
    Expected{"http://127.0.0.1/#", "http", "127.0.0.1", -1, "/", NONE, ""},
    Expected{"http://%65vil.com/", "http", "evil.com", -1, "/", NONE, NONE},
    Expected{"corvessa://localhost/index.html", "corvessa", "localhost", -1, "/index.html", NONE, NONE},
    Expected{"file:///etc/hosts", "file", NONE, -1, "/etc/hosts", NONE, NONE},
    Expected{"about:blank", "about", NONE, -1, "blank", NONE, NONE},
    Expected{"mailto:someone@example.com", "mailto", NONE, -1, "someone@example.com", NONE, NONE}));
// clang-format on

TEST(UrlParseRejects, RelativeAndMalformedText) {
    for (const char* text :
         {"", "index.html", "/index.html", "//127.0.0.1/", "1http://x/", "http://x:65536/",
          "http://x:-1/", "http://[::1/", "http://x:8a/", "http://[::1]x/", "http://[evil.com]/",
          // Brackets that hold no IPv6 address; "[127.0.0.1]" must not read as that IPv4 host.
          "htt://[127.0.0.1]", "http://[127.0.0.1]/", "http://[]/", "http://[:]/", "http://[:::]/",
          "http://[1:2:3:4:5:6:7:8:9]/", "http://[1:2:3:4:5:6:7]/", "http://[1::2::3]/",
          "http://[12345::]/", "http://[:1::]/", "http://[1:]/", "http://[::1.2.3]/",
          "http://[::256.0.0.1]/", "http://[::01.0.0.1]/", "http://[::1.2.3.4:5]/",
          "http://[1:2:3:4:5:6:7:1.2.3.4]/", "http://[::1%25]/",
          // Text a browser would read with another host.
          "http://evil.com\\@127.0.0.1/", "http://127.0.0.1\\x/", "http://12\n7.0.0.1/",
          " http://127.0.0.1/", "http://127.0.0.1/ x", "http://127.0.0.1/\x7f",
          // Hosts with a broken escape or a character no host may hold.
          "http://127.0.0.1%/", "http://127.0.0.1%2/", "http://%zz/", "http://127.0.0.1%00/",
          "http://127.0.0.1%0a/", "http://127.0.0.%31/", "http://a^b/"}) {
        // The quotes make the empty text and leading or trailing blanks visible in the message.
        EXPECT_FALSE(webshell::Url::parse(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
