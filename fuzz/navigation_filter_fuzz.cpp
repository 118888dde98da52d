// The main window's navigation filter on arbitrary URL text. The filter decides on the URL as
// the shell's parser reads it; a URL that a browser reads with another host would let the window
// leave the loopback host while the filter believes it stays. So every URL allowed for its host
// is read twice more: GLib's parser in its relaxed mode must find the same host, and an
// independent model of the browser's parsing must find it too for the schemes whose host names a
// network location (or refuse the URL outright: then no navigation to it can happen).

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser_url.hpp"
#include "config/page_names.hpp"
#include "fuzz_check.hpp"
#include "shell/navigation_filter.hpp"
#include "webshell/url.hpp"

namespace {

using corvessa::fuzz::browser_view;
using corvessa::fuzz::require;

constexpr std::string_view BACKEND_HOST = "127.0.0.1";

bool shell_scheme(std::string_view scheme) {
    return scheme == corvessa::APP_SCHEME || scheme == "asset";
}

struct GFreeDeleter {
    void operator()(char* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct RelaxedView {
    std::string scheme;
    std::optional<std::string> host;
};

// GLib's parser in relaxed mode: it trims and drops whitespace and lets the last '@' end the
// user info, as a lenient reader of hand-written URLs does.
std::optional<RelaxedView> relaxed_view(const std::string& text) {
    char* scheme = nullptr;
    char* host = nullptr;
    const gboolean parsed = g_uri_split(
        text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED),
        &scheme, nullptr, &host, nullptr, nullptr, nullptr, nullptr, nullptr);
    const GText owned_scheme{scheme};
    const GText owned_host{host};
    if (!parsed || scheme == nullptr) return std::nullopt;
    RelaxedView view{scheme, std::nullopt};
    if (host != nullptr && *host != '\0') view.host = host;
    return view;
}

// The browser model is an oracle: if it were wrong, the fuzzer would check nothing. Known
// readings, checked once at start.
struct KnownReading {
    std::string_view url;
    bool accepted;
    std::string_view scheme;
    std::optional<std::string_view> host;
};

void check_browser_model() {
    using namespace std::string_view_literals;
    const KnownReading READINGS[] = {
        {"http://127.0.0.1:8000/", true, "http", "127.0.0.1"},
        {"HTTP://user@127.0.0.1", true, "http", "127.0.0.1"},
        {"http://evil.com\\@127.0.0.1/", true, "http", "evil.com"},
        {"http://a@b@127.0.0.1:80/", true, "http", "127.0.0.1"},
        {"http://127.0.0.1@evil.com/", true, "http", "evil.com"},
        {"http:\\\\127.0.0.1\\x", true, "http", "127.0.0.1"},
        {"http:127.0.0.1/", true, "http", "127.0.0.1"},
        {" \thttp://12\n7.0.0.1 ", true, "http", "127.0.0.1"},
        {"http://127.1/", true, "http", "127.0.0.1"},
        {"http://0x7f.0.0.1/", true, "http", "127.0.0.1"},
        {"http://0177.0.0.1/", true, "http", "127.0.0.1"},
        {"http://2130706433/", true, "http", "127.0.0.1"},
        {"http://127.0.0.1./", true, "http", "127.0.0.1"},
        {"http://%31%32%37.0.0.1/", true, "http", "127.0.0.1"},
        {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97\xEF\xBC\x8E\xEF\xBC\x90\xEF\xBC\x8E"
         "\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x91/",
         true, "http", "127.0.0.1"},
        {"http://127.0.0.1.evil.com/", true, "http", "127.0.0.1.evil.com"},
        {"http://LocalHost:8000", true, "http", "localhost"},
        {"http://[::1]:8000/", true, "http", "[::1]"},
        {"file://127.0.0.1/etc/hostname", true, "file", "127.0.0.1"},
        {"file:///etc/hostname", true, "file", std::nullopt},
        {"file://user@127.0.0.1/etc/hostname", false, "", std::nullopt},
        {"file://[::1]x@127.0.0.1/", false, "", std::nullopt},
        {"file://0\xC0\x80@127.0.0.1", false, "", std::nullopt},
        {"http://caf\xC3\xA9.example/", true, "http", "xn--caf-dma.example"},
        {"foo://127.0.0.1\\x/", false, "", std::nullopt},
        {"foo://127.0.0.1/", true, "foo", "127.0.0.1"},
        {"foo:127.0.0.1", true, "foo", std::nullopt},
        {"corvessa://localhost/index.html", true, "corvessa", "localhost"},
        {"about:blank", true, "about", std::nullopt},
        {"http://256.0.0.1/", false, "", std::nullopt},
        {"http://1.2.3.4.5/", false, "", std::nullopt},
        {"http://ex%00ample/", false, "", std::nullopt},
        {"http://a b/", false, "", std::nullopt},
        {"http:///", false, "", std::nullopt},
        {"1http://127.0.0.1/", false, "", std::nullopt},
        {"//127.0.0.1/", false, "", std::nullopt},
        // A '%' that starts no escape is kept as written outside the host.
        {"http://127.0.0.1:8000/search?q=50%", true, "http", "127.0.0.1"},
        {"http://127.0.0.1/50%/%zz#%", true, "http", "127.0.0.1"},
        {"http://127.0.0.1%/", false, "", std::nullopt},
    };
    for (const KnownReading& reading : READINGS) {
        const auto view = browser_view(reading.url);
        require(view.has_value() == reading.accepted, "browser model: accepted as expected",
                reading.url);
        if (!view) continue;
        require(view->scheme == reading.scheme, "browser model: scheme as expected", reading.url);
        require(view->host == reading.host, "browser model: host as expected", reading.url);
    }
}

// The other direction: every URL on the backend's host in the form a browser sends it is
// allowed, whatever printable text follows the host ('%' without escape, backslashes in the query,
// '@' in the path). The input, folded onto printable ASCII, is that text.
void check_backend_urls_allowed(const std::uint8_t* data, std::size_t size) {
    std::string tail;
    for (std::size_t i = 0; i < size; ++i) {
        tail += static_cast<char>('!' + data[i] % ('~' - '!' + 1));
    }
    for (const std::string_view head : {"http://127.0.0.1:8000/", "http://127.0.0.1/?",
                                        "https://127.0.0.1#", "ws://127.0.0.1:1/"}) {
        const std::string text = std::string(head) + tail;
        const auto browser = browser_view(text);
        require(browser && browser->host == BACKEND_HOST, "browser model: a backend URL", text);
        const auto url = webshell::Url::parse(text);
        require(url && url->host == BACKEND_HOST && corvessa::allow_navigation(*url),
                "a backend URL in browser form is allowed", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_browser_model();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_backend_urls_allowed(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto url = webshell::Url::parse(text);
    if (!url) {
        return 0;  // the window refuses what does not parse
    }

    // What the filter relies on from the parser.
    require(url->text == text, "the parsed URL keeps its text", text);
    require(!url->scheme.empty(), "a parsed URL has a scheme", text);
    for (char c : url->scheme) {
        require(!(c >= 'A' && c <= 'Z'), "the scheme is lower case", text);
    }
    require(!url->host || (!url->host->empty() && url->host->find('\0') == std::string::npos),
            "a host is absent or non-empty text without NUL", text);
    require(url->port >= -1 && url->port <= 65535, "the port is -1 or a port number", text);

    const bool allowed = corvessa::allow_navigation(*url);
    require(allowed == (shell_scheme(url->scheme) || url->host == BACKEND_HOST),
            "allowed exactly for the shell's schemes and host 127.0.0.1", text);
    if (!allowed) {
        return 0;
    }

    const auto browser = browser_view(text);
    if (shell_scheme(url->scheme)) {
        require(!browser || browser->scheme == url->scheme, "a browser reads the same shell scheme",
                text);
        return 0;
    }

    const auto relaxed = relaxed_view(text);
    require(relaxed && relaxed->scheme == url->scheme && relaxed->host == BACKEND_HOST,
            "GLib's relaxed parser reads the same scheme and host 127.0.0.1", text);
    // Only a special scheme's host leads anywhere: a browser keeps any other scheme's host as
    // opaque text (GLib decodes and IDNA-maps it, so "foo://127.0.0.1%EF%BC%8E" reads as host
    // 127.0.0.1 there) and loads such URLs only through a handler registered for the scheme.
    require(!browser || browser->scheme == url->scheme,
            "a browser reads the same scheme, or refuses the URL", text);
    require(!browser || !browser->special || browser->host == BACKEND_HOST,
            "a browser reads host 127.0.0.1 of a special scheme, or refuses the URL", text);
    return 0;
}
