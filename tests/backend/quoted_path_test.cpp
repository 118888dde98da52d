// The quoted form of paths in launch errors.

#include <gtest/gtest.h>

#include <string>

#include "backend/quoted_path.hpp"

namespace {

struct QuoteCase {
    const char* name;
    // A std::string, because the "nul" row has a zero byte in the middle that would end a C string
    // early.
    std::string input;
    std::string expected;
};

TEST(QuotedPath, EscapesWhatWouldBeAmbiguousOrInvisible) {
    using namespace std::string_literals;
    const QuoteCase cases[] = {
        {"plain", "/opt/corvessa/backend", "\"/opt/corvessa/backend\""},
        {"empty", "", "\"\""},
        {"backslashes doubled", "C:\\Program Files\\app\\", "\"C:\\\\Program Files\\\\app\\\\\""},
        {"double quote", "a\"b", "\"a\\\"b\""},
        {"single quote kept", "it's", "\"it's\""},
        {"tab", "a\tb", "\"a\\tb\""},
        {"carriage return", "a\rb", "\"a\\rb\""},
        {"line feed", "a\nb", "\"a\\nb\""},
        {"nul", "a\0b"s, "\"a\\0b\""},
        {"bell", "a\x07z", "\"a\\u{7}z\""},
        {"escape", "\x1b[0m", "\"\\u{1b}[0m\""},
        {"delete", "a\x7f", "\"a\\u{7f}\""},
        {"c1 control", "a\xc2\x85", "\"a\\u{85}\""},
        {"zero width space",
         "a\xe2\x80\x8b"
         "b",
         "\"a\\u{200b}b\""},
        {"right-to-left override", "\xe2\x80\xae", "\"\\u{202e}\""},
        {"byte order mark", "\xef\xbb\xbf", "\"\\u{feff}\""},
        {"private use", "\xee\x80\x80", "\"\\u{e000}\""},
        {"noncharacter", "\xef\xbf\xbf", "\"\\u{ffff}\""},
        {"latin accent kept", "/home/ren\xc3\xa9", "\"/home/ren\xc3\xa9\""},
        {"no-break space kept",
         "a\xc2\xa0"
         "b",
         "\"a\xc2\xa0"
         "b\""},
        {"cjk kept", "\xe6\x96\x87\xe6\xa1\xa3", "\"\xe6\x96\x87\xe6\xa1\xa3\""},
        {"emoji kept", "\xf0\x9f\x93\x81", "\"\xf0\x9f\x93\x81\""},
        {"combining accent kept", "e\xcc\x81", "\"e\xcc\x81\""},
        {"invalid byte",
         "a\xff"
         "b",
         "\"a\\x{ff}b\""},
        {"truncated sequence", "a\xc3", "\"a\\x{c3}\""},
        {"overlong slash", "\xc0\xaf", "\"\\x{c0}\\x{af}\""},
        {"encoded surrogate", "\xed\xa0\x80", "\"\\x{ed}\\x{a0}\\x{80}\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvessa::quoted_path(c.input), c.expected) << c.name;
    }
}

}  // namespace
