#include "backend/quoted_path.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include "text/utf8.hpp"

namespace corvessa {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Code points written as \u{...} because they show nothing, or nothing reliable: control
// characters, invisible format characters (zero-width space, direction marks, BOM, tags), line and
// paragraph separators, private-use areas and the planes with no assigned characters. Sorted.
constexpr std::array<CodePointRange, 27> NON_PRINTABLE = {{
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},    {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},    {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},    {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xD800, 0xF8FF},    {0xFDD0, 0xFDEF},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},  {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},  {0x40000, 0xDFFFF},
    {0xE0001, 0xE0001}, {0xE0020, 0xE00FF}, {0xF0000, 0x10FFFF},
}};

bool is_printable(char32_t code_point) {
    // Noncharacters: the last two code points of every plane.
    if ((code_point & 0xFFFE) == 0xFFFE) {
        return false;
    }
    const auto after = std::upper_bound(
        NON_PRINTABLE.begin(), NON_PRINTABLE.end(), code_point,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return after == NON_PRINTABLE.begin() || code_point > std::prev(after)->last;
}

void append_hex_escape(std::string& out, char prefix, std::uint32_t value) {
    constexpr const char* DIGITS = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), DIGITS[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    out += '\\';
    out += prefix;
    out += '{';
    out += digits;
    out += '}';
}

}  // namespace

std::string quoted_path(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    while (!utf8.empty()) {
        const auto decoded = text::read_utf8(utf8);
        if (!decoded) {
            append_hex_escape(out, 'x', static_cast<unsigned char>(utf8.front()));
            utf8.remove_prefix(1);
            continue;
        }
        switch (decoded->code_point) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (is_printable(decoded->code_point)) {
                    out.append(utf8.substr(0, decoded->length));
                } else {
                    append_hex_escape(out, 'u', static_cast<std::uint32_t>(decoded->code_point));
                }
        }
        utf8.remove_prefix(decoded->length);
    }
    out += '"';
    return out;
}

}  // namespace corvessa
