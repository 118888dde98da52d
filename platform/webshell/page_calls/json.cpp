#include "json.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "text/utf8.hpp"

namespace webshell::page_calls {
namespace {

constexpr std::uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_length(std::string_view text) {
    const auto sequence = text::read_utf8(text);
    return sequence ? sequence->length : 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A reader over one JSON text. Each method reads one item at `at_` and leaves `at_` after it, or
// returns false (the whole text is then no JSON).
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document() {
        JsonValue result;
        skip_space();
        if (!value(result, 0)) {
            return std::nullopt;
        }
        skip_space();
        if (at_ != text_.size()) {
            return std::nullopt;
        }
        return result;
    }

  private:
    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool take_word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        skip_space();
        if (at_ >= text_.size()) {
            return false;
        }
        switch (text_[at_]) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"': {
                std::string text;
                if (!string(text)) {
                    return false;
                }
                out.value = std::move(text);
                return true;
            }
            case 't':
                out.value = true;
                return take_word("true");
            case 'f':
                out.value = false;
                return take_word("false");
            case 'n':
                out.value = nullptr;
                return take_word("null");
            default:
                return number(out);
        }
    }

    bool object(JsonValue& out, int depth) {
        if (depth > MAX_JSON_DEPTH) {
            return false;
        }
        ++at_;  // '{'
        JsonObject members;
        if (!take('}')) {
            do {
                skip_space();
                std::string name;
                JsonValue member;
                if (!string(name) || !take(':') || !value(member, depth)) {
                    return false;
                }
                members.names.push_back(std::move(name));
                members.values.push_back(std::move(member));
            } while (take(','));
            if (!take('}')) {
                return false;
            }
        }
        out.value = std::move(members);
        return true;
    }

    bool array(JsonValue& out, int depth) {
        if (depth > MAX_JSON_DEPTH) {
            return false;
        }
        ++at_;  // '['
        JsonArray elements;
        if (!take(']')) {
            do {
                JsonValue element;
                if (!value(element, depth)) {
                    return false;
                }
                elements.push_back(std::move(element));
            } while (take(','));
            if (!take(']')) {
                return false;
            }
        }
        out.value = std::move(elements);
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(JsonValue& out) {
        const std::size_t start = at_;
        const auto digits = [this] {
            const std::size_t first = at_;
            while (at_ < text_.size() && is_digit(text_[at_])) {
                ++at_;
            }
            return at_ - first;
        };
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const std::size_t integer_start = at_;
        const std::size_t integer_digits = digits();
        if (integer_digits == 0 || (integer_digits > 1 && text_[integer_start] == '0')) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) {
                return false;
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (digits() == 0) {
                return false;
            }
        }
        out.value = JsonNumber{std::string(text_.substr(start, at_ - start))};
        return true;
    }

    bool hex4(std::uint32_t& code) {
        if (text_.size() - at_ < 4) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (is_digit(h)) {
                code |= static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // After "\u": one code point, a surrogate pair taken together.
    bool unicode_escape(std::string& out) {
        std::uint32_t code = 0;
        if (!hex4(code)) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            const std::size_t after_high = at_;
            at_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) {
                return false;
            }
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                return true;
            }
            at_ = after_high;  // not its partner: read on its own next
        }
        append_utf8(out, code >= 0xD800 && code <= 0xDFFF ? REPLACEMENT_CHARACTER : code);
        return true;
    }

    bool string(std::string& out) {
        if (at_ >= text_.size() || text_[at_] != '"') {
            return false;
        }
        ++at_;
        out.clear();
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;  // control characters, NUL among them, must be escaped
            }
            if (c != '\\') {
                const std::size_t length = utf8_length(text_.substr(at_));
                if (length == 0) {
                    return false;
                }
                out.append(text_.substr(at_, length));
                at_ += length;
                continue;
            }
            ++at_;
            if (at_ >= text_.size()) {
                return false;
            }
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!unicode_escape(out)) {
                        return false;
                    }
                    break;
                default:
                    return false;
            }
        }
        return false;  // unterminated
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

void write(std::string& out, const JsonValue& value) {
    struct Writer {
        std::string& out;
        void operator()(std::nullptr_t) const { out += "null"; }
        void operator()(bool flag) const { out += flag ? "true" : "false"; }
        void operator()(const JsonNumber& number) const { out += number.text; }
        void operator()(const std::string& text) const { out += json_string(text).text; }
        void operator()(const JsonArray& elements) const {
            out += '[';
            for (std::size_t i = 0; i < elements.size(); ++i) {
                out += i == 0 ? "" : ",";
                write(out, elements[i]);
            }
            out += ']';
        }
        void operator()(const JsonObject& members) const {
            out += '{';
            for (std::size_t i = 0; i < members.names.size(); ++i) {
                out += i == 0 ? "" : ",";
                out += json_string(members.names[i]).text;
                out += ':';
                write(out, members.values[i]);
            }
            out += '}';
        }
    };
    std::visit(Writer{out}, value.value);
}

}  // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
    const JsonObject* members = as_object();
    if (members == nullptr) {
        return nullptr;
    }
    // The last of equal names counts.
    for (std::size_t i = members->names.size(); i > 0; --i) {
        if (members->names[i - 1] == name) {
            return &members->values[i - 1];
        }
    }
    return nullptr;
}

std::optional<JsonValue> parse_json(std::string_view text) {
    return Reader(text).document();
}

std::string to_json(const JsonValue& value) {
    std::string out;
    write(out, value);
    return out;
}

JsonText json_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = utf8_length(text.substr(at));
            if (length == 0) {
                append_utf8(out, REPLACEMENT_CHARACTER);
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        ++at;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += HEX[byte >> 4];
                    out += HEX[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return JsonText{std::move(out)};
}

JsonText json_bool(bool value) {
    return JsonText{value ? "true" : "false"};
}

JsonText json_int(std::int64_t value) {
    return JsonText{std::to_string(value)};
}

JsonText json_double(double value) {
    if (!std::isfinite(value)) {
        return JsonText{"null"};
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc{}) {
        return JsonText{"null"};
    }
    std::string text(buffer, end);
    // A double stays recognisable as one: "1.0", not "1".
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return JsonText{std::move(text)};
}

JsonText json_array(const std::vector<JsonText>& elements) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        out += i == 0 ? "" : ",";
        out += elements[i].text;
    }
    out += ']';
    return JsonText{std::move(out)};
}

JsonText json_object(const std::vector<std::pair<std::string_view, JsonText>>& members) {
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        out += i == 0 ? "" : ",";
        out += json_string(members[i].first).text;
        out += ':';
        out += members[i].second.text;
    }
    out += '}';
    return JsonText{std::move(out)};
}

}  // namespace webshell::page_calls
