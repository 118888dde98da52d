#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webshell {

// A parsed absolute URL, read the same way on every platform. The scheme is lower case as URL
// parsing normalises it; the host has its escapes decoded (IPv6 literals without brackets) and is
// absent for URLs that have none or an empty one. Path, query and fragment are kept exactly as
// written, a '%' that starts no escape included. Text that a browser could read with another
// host than this parser (controls or spaces anywhere, a backslash in the authority) is refused.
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
