#include "webshell/url.hpp"

#include <glib.h>

#include <memory>

namespace webshell {
namespace {

struct UriUnref {
    void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
// Owns one reference to a GUri.
using UriPtr = std::unique_ptr<GUri, UriUnref>;

std::optional<std::string> optional_text(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
    // GLib reads a C string: an embedded NUL would cut the text short and we would judge a
    // different URL than the one given.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }

    // G_URI_FLAGS_ENCODED keeps path, query, fragment and user info escaped, so URLs whose
    // escapes decode to NUL or to bytes that are not UTF-8 still parse. The host is decoded
    // either way, and the scheme comes back in lower case.
    const UriPtr uri{g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)};
    if (!uri) {
        return std::nullopt;  // not a URL, or a relative one
    }

    // Browsers end the authority at a backslash; RFC 3986 parsing reads it as part of the user
    // info. For "http://a\@b/" the two would disagree on the host, so such text is refused
    // rather than read one way. Browser-normalised URLs always escape it.
    const auto userinfo = optional_text(g_uri_get_userinfo(uri.get()));
    if (userinfo && userinfo->find('\\') != std::string::npos) {
        return std::nullopt;
    }

    Url url;
    url.text = text;
    url.scheme = g_uri_get_scheme(uri.get());
    url.host = optional_text(g_uri_get_host(uri.get()));
    if (url.host && url.host->empty()) {
        url.host.reset();  // "file:///x" has an authority but no host
    }
    url.port = g_uri_get_port(uri.get());
    url.path = g_uri_get_path(uri.get());
    url.query = optional_text(g_uri_get_query(uri.get()));
    url.fragment = optional_text(g_uri_get_fragment(uri.get()));
    return url;
}

}  // namespace webshell
