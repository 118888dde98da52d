#pragma once

#include <string>
#include <string_view>

namespace corvessa {

// The quoted form of a UTF-8 text, as shown in error messages: enclosed in double quotes, with
// backslash, double quote, tab, CR, LF and NUL written as backslash escapes, every other
// character that is not printable as \u{hex}, and a byte that is not valid UTF-8 as \x{hex}.
std::string quoted_path(std::string_view utf8);

}  // namespace corvessa
