#pragma once

#include <string>
#include <string_view>

#include "os/result.hpp"

namespace webshell {

// The names under which the application shows itself to its pages, chosen by the application:
// the shell holds none of its own. Fixed for the whole run.
struct PageNames {
    // The scheme of the application-local origin: its pages are "<app_scheme>://localhost/...".
    std::string app_scheme;
    // The channel its pages call the shell through, on an engine whose pages call through named
    // channels; an engine with a single channel of its own ignores it.
    std::string call_channel;
    friend bool operator==(const PageNames&, const PageNames&) = default;
};

// Whether `scheme` can name the application-local origin: a lower-case URL scheme made of letters,
// digits and '-', starting with a letter and ending with a letter or digit, at most 63 characters
// (an engine may carry the origin as the host "<scheme>.localhost", so it must also be a host
// label), and none of the schemes the engines serve themselves ("http", "file", "about", ...).
// The error says what is wrong.
os::Result<void> check_app_scheme(std::string_view scheme);

// Whether `channel` can name the page-call channel: a plain identifier of ASCII letters, digits
// and '_', not starting with a digit. The error says what is wrong.
os::Result<void> check_call_channel(std::string_view channel);

// Both checks, scheme first: the names are usable as a whole.
os::Result<void> check_page_names(const PageNames& names);

}  // namespace webshell
