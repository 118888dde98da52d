#include "webshell/acl/pattern.hpp"

#include <cstddef>

namespace webshell {
namespace {

bool is_wildcard(char c) {
    return c == '*' || c == '?';
}

bool is_label_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

// Printable ASCII without the space: what a URL holds once the page has percent-encoded it.
bool is_url_char(char c) {
    return c > ' ' && c < 0x7f;
}

os::Error pattern_error(std::string_view kind, std::string_view text, std::string_view why) {
    std::string message = "invalid ";
    message.append(kind).append(" pattern \"").append(text).append("\": ").append(why);
    return os::Failure{std::move(message)};
}

}  // namespace

os::Result<GlobPattern> GlobPattern::compile_label(std::string_view text) {
    if (text.empty()) return pattern_error("label", text, "empty");
    for (char c : text) {
        if (!is_label_char(c) && !is_wildcard(c)) {
            return pattern_error(
                "label", text, "only letters, digits, '-', '/', ':', '_', '*' and '?' may appear");
        }
    }
    return GlobPattern(text);
}

os::Result<GlobPattern> GlobPattern::compile_url(std::string_view text) {
    if (text.empty()) return pattern_error("URL", text, "empty");
    for (char c : text) {
        if (!is_url_char(c)) {
            return pattern_error("URL", text, "control, space or non-ASCII characters");
        }
    }
    return GlobPattern(text);
}

// Greedy matching that remembers the last '*': on a mismatch the star takes one more character
// and matching resumes after it. Linear in practice, at worst pattern length × subject length,
// and never recursive, so no pattern can exhaust the stack.
bool GlobPattern::matches(std::string_view subject) const noexcept {
    const std::string_view pattern = text_;
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_subject = 0;
    while (s < subject.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_subject = s;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == subject[s])) {
            ++p;
            ++s;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            s = ++star_subject;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace webshell
