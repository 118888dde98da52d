#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace text {

// One UTF-8 sequence read from the start of a text.
struct Utf8Sequence {
    char32_t code_point = 0;
    std::size_t length = 0;  // in bytes, 1 to 4
};

// The well-formed UTF-8 sequence at the start of `text` (Unicode's table of well-formed byte
// sequences: no overlong forms, no surrogates, nothing above U+10FFFF), or nothing when the text
// is empty or starts with an invalid or truncated sequence.
std::optional<Utf8Sequence> read_utf8(std::string_view text) noexcept;

}  // namespace text
