#include "shell/navigation_filter.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "webshell/url.hpp"

namespace {

using namespace std::string_view_literals;

struct Case {
    std::string_view url;
    bool parses;
    bool allowed;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << '"' << std::string(c.url) << '"';
}

// The window refuses what does not parse; everything else goes through the filter.
bool window_allows(std::string_view text) {
    const auto url = webshell::Url::parse(std::string(text));
    return url && corvessa::allow_navigation(*url);
}

class NavigationFilter : public testing::TestWithParam<Case> {};

TEST_P(NavigationFilter, DecidesOnSchemeAndExactHost) {
    const Case& c = GetParam();
    EXPECT_EQ(webshell::Url::parse(std::string(c.url)).has_value(), c.parses);
    EXPECT_EQ(window_allows(c.url), c.allowed);
}

// clang-format off
const Case CASES[] = {
    // The backend, on any port, path or scheme of host 127.0.0.1.
    {"http://127.0.0.1:8000", true, true},
    {"http://127.0.0.1:8000/", true, true},
    {"http://127.0.0.1:8000/app/page?x=1&y=2#section", true, true},
    {"http://127.0.0.1", true, true},
    {"http://127.0.0.1:9000/", true, true},
    {"https://127.0.0.1/", true, true},
    {"ws://127.0.0.1:8000/socket", true, true},
    {"ftp://127.0.0.1/file", true, true},
    // Only the scheme and the host decide: a '%' that starts no escape is kept as written.
    {"http://127.0.0.1:8000/%zz", true, true},
    {"http://127.0.0.1:8000/search?q=50%", true, true},
    {"http://127.0.0.1:8000/50%25/100%/#frag%", true, true},
    {"http://127.0.0.1/%?%#%", true, true},
    // The rule does not look at the scheme once the host is 127.0.0.1.
    {"file://127.0.0.1/etc/hostname", true, true},
    // The scheme compares after normalisation to lower case.
    {"HTTP://127.0.0.1:8000/", true, true},
    {"Http://127.0.0.1:8000/", true, true},
    // User info is not the host: only what follows the '@' counts.
    {"http://evil.com@127.0.0.1/", true, true},
    {"http://user:secret@127.0.0.1:8000/", true, true},
    {"http://127.0.0.1@evil.com/", true, false},
    {"http://127.0.0.1:8000@evil.com/", true, false},
    // Escapes in the path are kept as written, so odd bytes do not make a backend URL fail.
    {"http://127.0.0.1:8000/a%00b", true, true},
    {"http://127.0.0.1:8000/caf%E9", true, true},
    // The shell's own pages, whatever their host or path.
    {"corvessa://localhost/index.html", true, true},
    {"corvessa://localhost/", true, true},
    {"CORVESSA://localhost/index.html", true, true},
    {"corvessa:///index.html", true, true},
    {"asset://localhost/%2Fhome%2Fuser%2Fpicture.png", true, true},
    {"ASSET://localhost/x", true, true},
    {"asset:x", true, true},
    // Loopback in any other spelling is another host.
    {"http://localhost:8000", true, false},
    {"http://LOCALHOST:8000/", true, false},
    {"http://[::1]:8000/", true, false},
    {"http://[::ffff:127.0.0.1]:8000/", true, false},
    {"http://127.0.0.2:8000/", true, false},
    // The parser keeps these numeric forms as written, and the rule compares text. Browsers
    // rewrite them to 127.0.0.1 before the filter sees them, so they still reach the backend.
    {"http://127.1:8000/", true, false},
    {"http://0x7f.0.0.1/", true, false},
    {"http://0177.0.0.1/", true, false},
    {"http://2130706433/", true, false},
    {"http://127.0.0.1./", true, false},
    // 127.0.0.1 as a prefix, a path, a query or a fragment of another host.
    {"http://127.0.0.1.evil.com/", true, false},
    {"http://evil.com/127.0.0.1", true, false},
    {"http://evil.com/?next=http://127.0.0.1:8000/", true, false},
    {"http://evil.com#@127.0.0.1", true, false},
    {"http://evil.com?@127.0.0.1", true, false},
    {"https://example.com/", true, false},
    {"http://[fe80::1%25lo]/", true, false},
    // An escaped '/' decodes into the host, which is then no longer 127.0.0.1.
    {"http://127.0.0.1%2f.evil.com/", true, false},
    // Escaped IP addresses are rejected by the parser.
    {"http://127.0.0.%31/", false, false},
    {"http://%31%32%37.0.0.1/", false, false},
    // No host at all.
    {"about:blank", true, false},
    {"data:text/html,hello", true, false},
    {"javascript:alert(1)", true, false},
    {"file:///etc/passwd", true, false},
    {"http:///index.html", true, false},
    {"http://", true, false},
    // A backslash in the user info: browsers would end the authority there and go to evil.com.
    {"http://evil.com\\@127.0.0.1/", false, false},
    {"http://127.0.0.1\\@evil.com/", false, false},
    // Text after an embedded NUL must not be ignored.
    {"http://127.0.0.1\0.evil.com/"sv, false, false},
    // Not absolute URLs, or not URLs.
    {"", false, false},
    {"127.0.0.1:8000", false, false},
    {"/index.html", false, false},
    {"index.html", false, false},
    {"not a url", false, false},
    {"http://127.0.0.1:99999/", false, false},
    {"http://127.0.0.1:port/", false, false},
    {"http://[::1/", false, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Urls, NavigationFilter, testing::ValuesIn(CASES));

}  // namespace
