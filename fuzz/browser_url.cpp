#include "browser_url.hpp"

#include <glib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvessa::fuzz {
namespace {

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_special(std::string_view scheme) {
    constexpr std::array<std::string_view, 6> SPECIAL = {"http", "https", "ws",
                                                         "wss",  "ftp",   "file"};
    for (std::string_view s : SPECIAL) {
        if (scheme == s) return true;
    }
    return false;
}

// Code points a host may never hold, whatever the scheme.
bool is_forbidden_host_char(char c) {
    using namespace std::string_view_literals;
    constexpr std::string_view FORBIDDEN = "\0\t\n\r #/:<>?@[\\]^|"sv;  // the NUL included
    return FORBIDDEN.find(c) != std::string_view::npos;
}

// A domain additionally refuses the other controls, '%' and DEL.
bool is_forbidden_domain_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_char(c) || byte <= 0x1f || c == '%' || byte == 0x7f;
}

// Every "%XX" becomes its byte; a '%' without two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or leading-zero octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xffffffffULL) value = 0x100000000ULL;  // too big either way; stop growing
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    return all_digits || ipv4_number(last).has_value();
}

// The address in dotted-decimal form, or nullopt when the text is not a valid IPv4 address.
std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xff);
        if (shift != 0) out += '.';
    }
    return out;
}

struct GFreeDeleter {
    void operator()(char* text) const noexcept { g_free(text); }
};

// The host of a special URL as the browser stores it, or nullopt when it refuses the host.
std::optional<std::string> special_host(std::string_view raw) {
    if (raw.empty()) return std::nullopt;
    if (raw.front() == '[') {
        // An IPv6 literal, refused unless the brackets close it. It can never read as
        // "127.0.0.1", so the address inside is not checked further.
        if (raw.size() < 2 || raw.back() != ']') return std::nullopt;
        return std::string(raw);
    }
    std::string domain = percent_decode(raw);
    bool ascii = true;
    for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        // The browser decodes the bytes as UTF-8, turning a bad sequence into U+FFFD, which no
        // domain may hold. Checked before GLib sees the text: it reads some bad sequences (an
        // overlong NUL) as characters. ASCII characters pass the IDNA mapping unchanged apart
        // from case, so the forbidden ones are refused here already.
        if (!g_utf8_validate(domain.data(), static_cast<gssize>(domain.size()), nullptr)) {
            return std::nullopt;
        }
        for (char c : domain) {
            if (is_forbidden_domain_char(c)) return std::nullopt;
        }
        const std::unique_ptr<char, GFreeDeleter> converted{g_hostname_to_ascii(domain.c_str())};
        if (!converted) return std::nullopt;
        domain = converted.get();
    }
    for (char& c : domain) {
        if (is_forbidden_domain_char(c)) return std::nullopt;
        c = to_lower(c);
    }
    if (domain.empty()) return std::nullopt;
    if (ends_in_a_number(domain)) return parse_ipv4(domain);
    return domain;
}

// The host of a URL of any other scheme: kept as written, refused when it holds a code point no
// host may hold.
std::optional<std::string> opaque_host(std::string_view raw) {
    for (char c : raw) {
        if (c != '%' && is_forbidden_host_char(c)) return std::nullopt;
    }
    return std::string(raw);
}

// Drops tab and newlines, trims leading and trailing C0 controls and spaces.
std::string clean_input(std::string_view text) {
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string out;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

}  // namespace

std::optional<BrowserView> browser_view(std::string_view text) {
    const std::string input = clean_input(text);

    std::size_t i = 0;
    if (input.empty() || !is_ascii_alpha(input[0])) return std::nullopt;
    while (i < input.size() && (is_ascii_alpha(input[i]) || is_ascii_digit(input[i]) ||
                                input[i] == '+' || input[i] == '-' || input[i] == '.')) {
        ++i;
    }
    if (i == input.size() || input[i] != ':') return std::nullopt;

    BrowserView view;
    for (std::size_t k = 0; k < i; ++k) view.scheme += to_lower(input[k]);
    std::string_view rest = std::string_view(input).substr(i + 1);
    const bool special = is_special(view.scheme);
    view.special = special;

    std::string_view delimiters = "/?#";
    if (special) {
        delimiters = "/?#\\";
        if (view.scheme != "file") {
            // Any run of slashes and backslashes leads to the authority.
            while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) {
                rest.remove_prefix(1);
            }
        } else {
            // file: only "//" (either slash) opens a host; "file:/x" has none.
            if (rest.size() < 2 || (rest[0] != '/' && rest[0] != '\\') ||
                (rest[1] != '/' && rest[1] != '\\')) {
                return view;
            }
            rest.remove_prefix(2);
        }
    } else {
        if (rest.substr(0, 2) != "//") return view;  // an opaque path or a path without host
        rest.remove_prefix(2);
    }

    const std::string_view authority = rest.substr(0, rest.find_first_of(delimiters));
    if (view.scheme == "file") {
        // A file host has no user info or port: '@' and ':' make it invalid.
        if (authority.empty()) return view;
        auto host = special_host(authority);
        if (!host) return std::nullopt;
        if (*host != "localhost") view.host = std::move(*host);
        return view;
    }

    std::string_view host_port = authority;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        host_port = authority.substr(at + 1);
    }
    // The port starts at the first ':' outside an IPv6 literal.
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t k = 0; k < host_port.size(); ++k) {
        if (host_port[k] == '[') in_brackets = true;
        if (host_port[k] == ']') in_brackets = false;
        if (host_port[k] == ':' && !in_brackets) {
            colon = k;
            break;
        }
    }
    const std::string_view raw_host = host_port.substr(0, colon);

    std::optional<std::string> host = special ? special_host(raw_host) : opaque_host(raw_host);
    if (!host) return std::nullopt;
    if (!host->empty()) view.host = std::move(*host);
    return view;
}

}  // namespace corvessa::fuzz
