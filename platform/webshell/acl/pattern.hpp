#pragma once

#include <string>
#include <string_view>

#include "os/result.hpp"

namespace webshell {

// A wildcard pattern over labels or URLs: '*' stands for any run of characters (the empty run
// included), '?' for exactly one character, every other character for itself. Patterns are
// checked once, when the permission tables are built, so a bad one fails start-up instead of
// silently matching nothing. Immutable value; safe to share between threads.
class GlobPattern {
  public:
    // A pattern over window and webview labels. Labels are made of ASCII letters, digits and
    // '-', '/', ':', '_'; a pattern may hold those and the two wildcards. Fails on an empty
    // pattern or any other character.
    static os::Result<GlobPattern> compile_label(std::string_view text);

    // A pattern over page URLs. Fails on an empty pattern or on a character that cannot stand
    // in a URL as a page reports it (controls, spaces, non-ASCII bytes).
    static os::Result<GlobPattern> compile_url(std::string_view text);

    // Whether the whole of `subject` matches the whole pattern.
    bool matches(std::string_view subject) const noexcept;

    const std::string& text() const noexcept { return text_; }

    friend bool operator==(const GlobPattern&, const GlobPattern&) = default;

  private:
    explicit GlobPattern(std::string_view text) : text_(text) {}
    std::string text_;
};

}  // namespace webshell
