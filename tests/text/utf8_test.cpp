// Reading UTF-8: what the JSON reader, the offered download names and the quoted paths share.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace {

// Hands each row of a table to text::read_utf8, which reads the sequence at the start of the text,
// and checks either the code point with its length in bytes or a refusal. The rows of CASES are
// the parameters of EachSequence, so each runs as its own test, and PrintTo lets a failing row
// show its name.
struct SequenceCase {
    const char* name;
    std::string text;
    std::optional<char32_t> code_point;  // nothing: refused
    std::size_t length = 0;
};

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

// Some rows sit right at a limit: F4 8F BF BF is U+10FFFF and accepted, while F4 90 80 80 would be
// U+110000.
const std::vector<SequenceCase> CASES{
    {"ASCII", "a rest", U'a', 1},
    {"NUL", std::string(1, '\0'), U'\0', 1},
    {"two bytes", "\xC3\xA9t\xC3\xA9", U'\u00E9', 2},
    {"three bytes", "\xE2\x80\xAE", U'\u202E', 3},
    {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
    {"the last code point", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
    {"the last before the surrogates", "\xED\x9F\xBF", U'\uD7FF', 3},
    {"empty", "", std::nullopt},
    {"a lone continuation byte", "\x80", std::nullopt},
    {"overlong slash, two bytes", "\xC0\xAF", std::nullopt},
    {"overlong slash, three bytes", "\xE0\x80\xAF", std::nullopt},
    {"overlong, four bytes", "\xF0\x8F\xBF\xBF", std::nullopt},
    {"a surrogate", "\xED\xA0\x80", std::nullopt},
    {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
    {"a lead that never starts one", "\xF5\x80\x80\x80", std::nullopt},
    {"truncated", "\xE2\x80", std::nullopt},
    {"a third byte that continues nothing", "\xE2\x80\x41", std::nullopt},
    {"a fourth byte that continues nothing", "\xF0\x9F\x98\xC3", std::nullopt},
};

class EachSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(EachSequence, IsReadOrRefused) {
    const auto read = text::read_utf8(GetParam().text);
    // Stops on a mismatch, so the dereference below has a value.
    ASSERT_EQ(read.has_value(), GetParam().code_point.has_value());
    if (read) {
        EXPECT_EQ(read->code_point, *GetParam().code_point);
        EXPECT_EQ(read->length, GetParam().length);
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8, EachSequence, ::testing::ValuesIn(CASES));

}  // namespace
