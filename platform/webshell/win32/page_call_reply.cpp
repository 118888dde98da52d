#include "page_call_reply.hpp"

#include <cstdint>

namespace webshell::win32 {

namespace {

constexpr std::string_view INVALID_CALL =
    "Invalid call: expected an object with the command's name in \"cmd\"";
// Deeper nesting than any call has is refused rather than followed.
constexpr int MAX_DEPTH = 64;

// A reader over one JSON text. Every method leaves `at` after what it read, or returns false.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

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
    bool peek(char c) {
        skip_space();
        return at_ < text_.size() && text_[at_] == c;
    }
    bool at_end() {
        skip_space();
        return at_ == text_.size();
    }
    std::size_t position() const { return at_; }
    std::string_view slice(std::size_t from) const { return text_.substr(from, at_ - from); }

    // A string, decoded to UTF-8.
    bool string(std::string& out) {
        if (!take('"')) {
            return false;
        }
        out.clear();
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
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
                case 'u': {
                    std::uint32_t code = 0;
                    if (!hex4(code)) {
                        return false;
                    }
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (at_ + 1 < text_.size() && text_[at_] == '\\' && text_[at_ + 1] == 'u') {
                            at_ += 2;
                            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                                return false;
                            }
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            code = 0xFFFD;
                        }
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        code = 0xFFFD;
                    }
                    append_utf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // Any value, skipped.
    bool value(int depth = 0) {
        if (depth > MAX_DEPTH) {
            return false;
        }
        skip_space();
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_];
        if (c == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            if (take(close)) {
                return true;
            }
            do {
                if (c == '{') {
                    std::string key;
                    if (!string(key) || !take(':')) {
                        return false;
                    }
                }
                if (!value(depth + 1)) {
                    return false;
                }
            } while (take(','));
            return take(close);
        }
        // A literal, or a number: the run of characters that can make one.
        const std::size_t start = at_;
        const bool letters = c >= 'a' && c <= 'z';
        const std::string_view allowed = letters ? "abcdefghijklmnopqrstuvwxyz" : "0123456789+-.eE";
        while (at_ < text_.size() && allowed.find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        const std::string_view word = text_.substr(start, at_ - start);
        if (letters) {
            return word == "true" || word == "false" || word == "null";
        }
        return !word.empty() &&
               (word.front() == '-' || (word.front() >= '0' && word.front() <= '9'));
    }

  private:
    bool hex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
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

    static void append_utf8(std::string& out, std::uint32_t code) {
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

    std::string_view text_;
    std::size_t at_ = 0;
};

// `text` as a JSON string literal.
std::string json_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace

PostedCall read_posted_call(std::string_view message_json) {
    PostedCall call;
    JsonReader reader(message_json);
    if (!reader.take('{')) {
        return call;
    }
    std::optional<std::string> command;
    std::string id_json = "null";
    if (!reader.take('}')) {
        do {
            std::string key;
            if (!reader.string(key) || !reader.take(':')) {
                return call;
            }
            reader.skip_space();
            const std::size_t start = reader.position();
            if (key == "cmd" && reader.peek('"')) {
                std::string text;
                if (!reader.string(text)) {
                    return call;
                }
                command = std::move(text);
                continue;
            }
            if (!reader.value()) {
                return call;
            }
            if (key == "cmd") {
                command.reset();  // present but no string
            } else if (key == "id") {
                id_json = std::string(reader.slice(start));
            }
        } while (reader.take(','));
        if (!reader.take('}')) {
            return call;
        }
    }
    if (!reader.at_end()) {
        return call;
    }
    call.command = std::move(command);
    call.id_json = std::move(id_json);
    return call;
}

std::string answer_posted_call(const PermissionTables& tables, std::string_view message_json,
                               std::string_view window_label, const CallOrigin& origin) {
    const PostedCall call = read_posted_call(message_json);
    std::string error;
    if (!call.command) {
        error = INVALID_CALL;
    } else {
        // One webview per window, labelled like it.
        error = decide_call(tables, *call.command, window_label, window_label, origin, false).error;
    }
    return "{\"id\":" + call.id_json + ",\"error\":" + json_string(error) + "}";
}

}  // namespace webshell::win32
