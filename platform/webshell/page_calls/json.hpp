#pragma once

// JSON as page calls need it: reading what a page posts, writing the answers. Our own, so that
// every engine reads calls and writes answers alike and no engine needs a JSON library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace webshell::page_calls {

struct JsonValue;

// A number as written: it is only ever checked and echoed, never computed with, so no number is
// too large to read.
struct JsonNumber {
    std::string text;
    friend bool operator==(const JsonNumber&, const JsonNumber&) = default;
};
using JsonArray = std::vector<JsonValue>;
// Members in the order written; a name written twice counts with its last value. Two lists rather
// than one of pairs: a pair cannot hold a JsonValue before its type is complete.
struct JsonObject {
    std::vector<std::string> names;
    std::vector<JsonValue> values;  // values[i] belongs to names[i]
};

// One JSON value read from a page. Strings are UTF-8.
struct JsonValue {
    std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject> value;

    // The value of the member `name` of an object; null for anything that is no object or has no
    // such member.
    const JsonValue* member(std::string_view name) const;
    const std::string* as_string() const { return std::get_if<std::string>(&value); }
    const JsonArray* as_array() const { return std::get_if<JsonArray>(&value); }
    const JsonObject* as_object() const { return std::get_if<JsonObject>(&value); }
    bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
};

// How deep arrays and objects may nest in a page's message; deeper ones are refused, not
// followed. No call needs more than a few levels.
inline constexpr int MAX_JSON_DEPTH = 64;

// Reads one JSON text (RFC 8259): UTF-8, one value with white space around it and nothing else.
// Nothing is guessed: invalid UTF-8, a raw control character or NUL, a bad escape, a malformed
// number, a trailing comma or deeper nesting than MAX_JSON_DEPTH make it no JSON (nullopt). An
// escaped surrogate without its partner reads as U+FFFD, as in a page's own strings.
std::optional<JsonValue> parse_json(std::string_view text);

// The compact JSON text of `value`, as written by write_json_string and the like.
std::string to_json(const JsonValue& value);

// The JSON text of an answer's value, built with the functions below.
struct JsonText {
    std::string text;
    friend bool operator==(const JsonText&, const JsonText&) = default;
};

// A string: '"', '\' and control characters escaped, other text as is; a byte that is no part of
// valid UTF-8 becomes U+FFFD, so the answer is always valid JSON.
JsonText json_string(std::string_view text);
JsonText json_bool(bool value);
JsonText json_int(std::int64_t value);
// The shortest text that reads back as `value`, always with a fraction or an exponent ("1.0",
// "1.25"); null for a value that is not finite.
JsonText json_double(double value);
JsonText json_array(const std::vector<JsonText>& elements);
// Members in the order given.
JsonText json_object(const std::vector<std::pair<std::string_view, JsonText>>& members);

}  // namespace webshell::page_calls
