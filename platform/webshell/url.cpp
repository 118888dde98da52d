#include "webshell/url.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace webshell {
namespace {

// Parsing is hand-written rather than borrowed from a toolkit so that every platform judges URLs
// the same way. It is strict where a URL's scheme and host are decided and takes everything after
// the authority as written: a '%' that starts no escape in the path, query or fragment ("?q=50%")
// is kept, as browsers keep it, instead of failing the whole URL.

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}
char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Controls, space and DEL: browsers drop or escape them, so raw text holding them would be read
// differently by a browser ("http://12\n7.0.0.1" is 127.0.0.1 there).
bool is_control_or_space(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
}

// Characters that no host may hold as written.
bool is_forbidden_in_host(char c) {
    constexpr std::string_view FORBIDDEN = "<>[\\]^|";
    return is_control_or_space(c) || FORBIDDEN.find(c) != std::string_view::npos;
}

// A registered name or IPv4 address with its escapes decoded ("%65vil.com" is evil.com, as
// everywhere); nullopt for a broken escape, a control character written or escaped, or an
// escaped address ("127.0.0.%31"), which is refused rather than read as the address it spells.
std::optional<std::string> decode_host(std::string_view raw) {
    std::string host;
    bool escaped = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (is_forbidden_in_host(c)) {
            return std::nullopt;
        }
        if (c == '%') {
            if (i + 2 >= raw.size() || !is_hex(raw[i + 1]) || !is_hex(raw[i + 2])) {
                return std::nullopt;
            }
            c = static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
            if (is_control_or_space(c)) {
                return std::nullopt;
            }
            escaped = true;
            i += 2;
        }
        host += c;
    }
    if (escaped &&
        std::all_of(host.begin(), host.end(), [](char c) { return is_digit(c) || c == '.'; })) {
        return std::nullopt;
    }
    return host;
}

// A dotted-decimal IPv4 address as it may end an IPv6 address: four parts of 0 to 255, written
// without leading zeros.
bool is_dotted_ipv4(std::string_view text) {
    int parts = 0;
    for (;;) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit) ||
            (part.size() > 1 && part.front() == '0')) {
            return false;
        }
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255 || ++parts > 4) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// An IPv6 address in text form: groups of one to four hex digits separated by ':', at most one
// "::" standing for one or more zero groups, and optionally a dotted IPv4 address in place of the
// last two groups. Anything else in brackets is refused: "[127.0.0.1]" is no address at all, and
// browsers refuse it, so it must not read as the IPv4 host it spells.
bool is_ipv6_address(std::string_view text) {
    constexpr int GROUPS = 8;
    int groups = 0;
    bool compressed = false;
    if (text.starts_with("::")) {
        compressed = true;
        text.remove_prefix(2);
        if (text.empty()) {
            return true;
        }
    }
    for (;;) {
        const auto colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (group.find('.') != std::string_view::npos) {
            if (colon != std::string_view::npos || !is_dotted_ipv4(group)) {
                return false;
            }
            groups += 2;
            break;
        }
        if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), is_hex)) {
            return false;
        }
        ++groups;
        if (colon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(colon + 1);
        if (text.starts_with(':')) {
            if (compressed) {
                return false;
            }
            compressed = true;
            text.remove_prefix(1);
            if (text.empty()) {
                break;
            }
        } else if (text.empty()) {
            return false;  // a single ':' at the end
        }
    }
    return compressed ? groups < GROUPS : groups == GROUPS;
}

// The text inside "[...]": an IPv6 address, then an optional zone ("%25eth0").
bool is_ipv6_text(std::string_view text) {
    const auto zone = text.find('%');
    if (!is_ipv6_address(text.substr(0, zone))) {
        return false;
    }
    if (zone == std::string_view::npos) {
        return true;
    }
    const std::string_view rest = text.substr(zone);
    return rest.size() > 3 && rest.starts_with("%25") &&
           std::all_of(rest.begin() + 3, rest.end(), [](char c) {
               return is_alpha(c) || is_digit(c) || c == '-' || c == '_' || c == '.';
           });
}

struct Authority {
    std::optional<std::string> host;
    int port = -1;
};

// user-info "@" host [":" port]. The last '@' ends the user info, as browsers read it.
std::optional<Authority> parse_authority(std::string_view authority) {
    // A browser ends the authority of http and its kin at a backslash, while this reading would
    // take it as part of the user info or host: for "http://a\@b/" the two would disagree on the
    // host. Browser-normalised URLs never hold one here, so such text is refused rather than
    // read one way.
    if (authority.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }

    Authority result;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || !is_ipv6_text(authority.substr(1, close - 1))) {
            return std::nullopt;
        }
        result.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
        }
        auto host = decode_host(authority.substr(0, colon));
        if (!host) {
            return std::nullopt;
        }
        if (!host->empty()) {
            result.host = std::move(*host);
        }
    }

    if (!port.empty()) {
        if (!std::all_of(port.begin(), port.end(), is_digit) || port.size() > 5) {
            return std::nullopt;
        }
        std::from_chars(port.data(), port.data() + port.size(), result.port);
        if (result.port > 65535) {
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
    if (std::any_of(text.begin(), text.end(), is_control_or_space)) {
        return std::nullopt;  // the NUL included: it would cut the text short for C readers
    }

    // scheme ":" with scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !is_alpha(text.front())) {
        return std::nullopt;  // not a URL, or a relative one
    }
    const std::string_view scheme = std::string_view(text).substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
        })) {
        return std::nullopt;
    }

    Url url;
    url.text = text;
    std::transform(scheme.begin(), scheme.end(), std::back_inserter(url.scheme), to_lower);

    std::string_view rest = std::string_view(text).substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto end = std::min(rest.find_first_of("/?#"), rest.size());
        auto authority = parse_authority(rest.substr(0, end));
        if (!authority) {
            return std::nullopt;
        }
        url.host = std::move(authority->host);
        url.port = authority->port;
        rest.remove_prefix(end);
    }

    // Path, query and fragment as written.
    const auto fragment = rest.find('#');
    if (fragment != std::string_view::npos) {
        url.fragment = std::string(rest.substr(fragment + 1));
        rest = rest.substr(0, fragment);
    }
    const auto query = rest.find('?');
    if (query != std::string_view::npos) {
        url.query = std::string(rest.substr(query + 1));
        rest = rest.substr(0, query);
    }
    url.path = std::string(rest);
    return url;
}

}  // namespace webshell
