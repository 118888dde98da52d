// The page calls' own JSON: what it reads of a page's message and how it writes answers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/page_calls/json.hpp"

namespace webshell::page_calls {
namespace {

TEST(PageCallJson, ReadsValuesAndWritesThemBackCompactly) {
    const struct {
        std::string_view text;
        std::string_view written;  // empty: no JSON
    } cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"false", "false"},
        {"-0", "-0"},
        {"12.5e-3", "12.5e-3"},
        {"1E+400", "1E+400"},  // kept as written, never computed
        {R"("a\"b\\c\/d\b\f\n\r\t")", R"("a\"b\\c/d\b\f\n\r\t")"},
        {R"("\u00e9\u20ac\ud83d\ude00")", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {R"("\u0001\u001f\u007f")", "\"\\u0001\\u001f\x7f\""},
        {R"([1, [2, {"a": [] }], {}])", R"([1,[2,{"a":[]}],{}])"},
        {R"({"b":1,"a":2,"b":3})", R"({"b":1,"a":2,"b":3})"},
        {"", ""},
        {"nul", ""},
        {"True", ""},
        {"+1", ""},
        {".5", ""},
        {"1.", ""},
        {"1e", ""},
        {"0x10", ""},
        {"[1,]", ""},
        {"[1 2]", ""},
        {R"({"a"})", ""},
        {R"({1:2})", ""},
        {"\"tab\there\"", ""},
        {"\"\\u00G0\"", ""},
        {"[1]]", ""},
    };
    for (const auto& c : cases) {
        const std::optional<JsonValue> value = parse_json(c.text);
        // Empty text can stand for failure because no JSON value is written as nothing; even an
        // empty string takes two quotes.
        if (c.written.empty()) {
            EXPECT_FALSE(value.has_value()) << c.text;
            continue;
        }
        // An assertion, since the next line dereferences the optional.
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(to_json(*value), c.written) << c.text;
    }
}

// The outermost array counts as level one: exactly MAX_JSON_DEPTH brackets parse and one more does
// not.
TEST(PageCallJson, NestingStopsAtTheLimit) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_TRUE(parse_json(nested(MAX_JSON_DEPTH)).has_value());
    EXPECT_FALSE(parse_json(nested(MAX_JSON_DEPTH + 1)).has_value());
    // Parsing has to stop at the limit; descending once per bracket could exhaust the stack.
    EXPECT_FALSE(parse_json(std::string(1'000'000, '[')).has_value());
    EXPECT_FALSE(parse_json(std::string(1'000'000, '{')).has_value());
}

// Lookup by name picks the last duplicate, here "b", although the value keeps both. An absent name
// gives null.
TEST(PageCallJson, MembersAreFoundByNameTheLastOneCounting) {
    const auto value = parse_json(R"({"cmd":"a","args":{"x":null},"cmd":"b"})");
    ASSERT_TRUE(value.has_value());
    ASSERT_NE(value->member("cmd"), nullptr);
    EXPECT_EQ(*value->member("cmd")->as_string(), "b");
    EXPECT_TRUE(value->member("args")->member("x")->is_null());
    EXPECT_EQ(value->member("id"), nullptr);
    EXPECT_EQ(value->member("cmd")->member("x"), nullptr);  // a string has no members
}

// Covers text that may hold any bytes, unlike a page's message, where invalid UTF-8 is refused.
TEST(PageCallJson, StringsAreWrittenAsValidJsonWhateverTheirBytes) {
    const struct {
        std::string_view text;
        std::string_view written;
    } cases[] = {
        {"plain", R"("plain")"},
        {"Say \"hi\"\\\n", R"("Say \"hi\"\\\n")"},
        {std::string_view("a\0b", 3), R"("a\u0000b")"},
        {"\x1b", R"("\u001b")"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
        // Bytes that are no UTF-8 become U+FFFD, one for each.
        {"a\xff"
         "b",
         "\"a\xef\xbf\xbd"
         "b\""},
        {"\xc3", "\"\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_string(c.text).text, c.written) << c.text;
        // Reading the result back shows that the replaced bytes left text the strict parser
        // accepts.
        EXPECT_TRUE(parse_json(json_string(c.text).text).has_value()) << c.text;
    }
}

TEST(PageCallJson, NumbersAndCompositesAreWrittenCompactly) {
    // A whole double keeps its .0, and 0.1 takes the fewest digits that identify it.
    EXPECT_EQ(json_double(1.0).text, "1.0");
    EXPECT_EQ(json_double(1.25).text, "1.25");
    EXPECT_EQ(json_double(1.5).text, "1.5");
    EXPECT_EQ(json_double(0.1).text, "0.1");
    EXPECT_EQ(json_double(-2.0).text, "-2.0");
    EXPECT_EQ(json_double(1e300).text, "1e+300");
    // JSON has no infinity or NaN, so both become null and the answer still parses.
    EXPECT_EQ(json_double(std::numeric_limits<double>::infinity()).text, "null");
    EXPECT_EQ(json_double(std::nan("")).text, "null");
    EXPECT_EQ(json_int(-2147483648LL).text, "-2147483648");
    EXPECT_EQ(json_bool(true).text, "true");
    EXPECT_EQ(json_array({}).text, "[]");
    EXPECT_EQ(json_array({json_int(1), json_string("a")}).text, R"([1,"a"])");
    EXPECT_EQ(json_object({}).text, "{}");
    // Names are escaped like strings, and members keep the order given: w before h.
    EXPECT_EQ(json_object({{"w\"", json_int(1)}, {"h", json_array({})}}).text,
              R"({"w\"":1,"h":[]})");
}

}  // namespace
}  // namespace webshell::page_calls
