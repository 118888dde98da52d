#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webshell {

// A parsed absolute URL. Parsing is done by GLib's URI parser; nothing here slices strings.
// The scheme is lower case as URL parsing normalises it; the host is as the parser gives it
// (IPv6 literals without brackets), absent for URLs that have none or an empty one. Path, query
// and fragment keep their percent-encoding; only escaped unreserved characters ("%41") come back
// plain, which RFC 3986 counts as the same URL.
struct Url {
    std::string text;  // the URL as given
    std::string scheme;
    std::optional<std::string> host;
    int port = -1;  // -1 when the URL names none
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static std::optional<Url> parse(const std::string& text);
};

}  // namespace webshell
