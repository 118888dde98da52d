/*
 * Checks the names an application picks for its origin and its call channel, stopping at the first
 * rule broken. Refused names are quoted into the error with unusual bytes escaped, so the message
 * stays printable ASCII whatever the name holds.
 */
#include "webshell/page_names.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace webshell {
namespace {

// A DNS label's limit: some engine may carry the origin as "<scheme>.localhost".
constexpr std::size_t MAX_SCHEME_LENGTH = 63;

// Schemes the engines load by themselves. Naming the application-local origin after one would
// hand the application's grants to every page of that scheme.
constexpr std::array<std::string_view, 10> ENGINE_SCHEMES = {
    "about", "blob", "data", "file", "ftp", "http", "https", "javascript", "ws", "wss",
};

// Plain range comparisons keep these three tests to ASCII, whatever the locale.
bool lower_letter(char c) {
    return c >= 'a' && c <= 'z';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool ascii_letter(char c) {
    return lower_letter(c) || (c >= 'A' && c <= 'Z');
}

// `text` quoted for an error message, with bytes outside printable ASCII as \xNN.
std::string quoted(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would index before HEX; as
        // unsigned it gives 12 and 3, written \xc3.
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped too, as \x22 and \x5c, so the closing quote and
        // the escapes stay unambiguous.
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

os::Error unusable_scheme(std::string_view scheme, std::string_view why) {
    return os::Failure{"the application-local scheme " + quoted(scheme) +
                       " cannot be used: " + std::string(why)};
}

}  // namespace

os::Result<void> check_app_scheme(std::string_view scheme) {
    if (scheme.empty()) {
        return unusable_scheme(scheme, "it is empty");
    }
    if (scheme.size() > MAX_SCHEME_LENGTH) {
        return unusable_scheme(scheme, "it is longer than 63 characters");
    }
    const bool allowed_characters = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return lower_letter(c) || digit(c) || c == '-';
    });
    // front() and back() need the empty case to have returned already. "my-app2" passes; "2app"
    // fails on its first character, "app-" on its last, and "App" on the character test.
    if (!allowed_characters || !lower_letter(scheme.front()) || scheme.back() == '-') {
        return unusable_scheme(scheme,
                               "it must be lower-case letters, digits and '-', starting with a "
                               "letter and not ending with '-'");
    }
    // An exact comparison is enough because upper case was refused above: "HTTP" never gets this
    // far.
    if (std::find(ENGINE_SCHEMES.begin(), ENGINE_SCHEMES.end(), scheme) != ENGINE_SCHEMES.end()) {
        return unusable_scheme(scheme, "the webview serves that scheme itself");
    }
    return {};
}

os::Result<void> check_call_channel(std::string_view channel) {
    // The emptiness test comes first because front() needs a character, and all_of alone would
    // accept an empty name. "_calls2" passes, "2calls" and "my-calls" do not.
    const bool identifier = !channel.empty() && !digit(channel.front()) &&
                            std::all_of(channel.begin(), channel.end(), [](char c) {
                                return ascii_letter(c) || digit(c) || c == '_';
                            });
    if (!identifier) {
        return os::Failure{"the page-call channel " + quoted(channel) +
                           " cannot be used: it must be a plain identifier (ASCII letters, "
                           "digits and '_', not starting with a digit)"};
    }
    return {};
}

os::Result<void> check_page_names(const PageNames& names) {
    // With both names unusable, only the scheme's error is reported; the channel is checked once
    // the scheme passes.
    if (auto scheme = check_app_scheme(names.app_scheme); !scheme) {
        return scheme;
    }
    return check_call_channel(names.call_channel);
}

}  // namespace webshell
