#pragma once

// Inside the page-call answering: JSON values, a call's arguments, and the handlers of the
// modules the shell answers. Not part of the shell's interface.

#include <json-glib/json-glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/result.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell::page_calls {

struct JsonNodeUnref {
    void operator()(JsonNode* node) const noexcept { json_node_unref(node); }
};
// Owns one reference to a JSON value.
using JsonValue = std::unique_ptr<JsonNode, JsonNodeUnref>;

JsonValue json_string(std::string_view text);
JsonValue json_bool(bool value);
JsonValue json_int(std::int64_t value);
JsonValue json_double(double value);
JsonValue json_strings(const std::vector<std::string>& texts);
JsonValue json_position(PhysicalPosition position);  // {"x", "y"}
JsonValue json_size(PhysicalSize size);              // {"width", "height"}

// The arguments of one call: the members of its "args" object. A read-only view; the object
// belongs to the caller and outlives it.
class CallArgs {
  public:
    // `object` may be null: a call without arguments.
    CallArgs(std::string_view operation, JsonObject* object)
        : operation_(operation), object_(object) {}

    // A member that must be a string.
    os::Result<std::string> string(const char* name) const;
    // A member that must be a non-empty string.
    os::Result<std::string> non_empty_string(const char* name) const;
    // A member that may be absent or null, and otherwise must be a string.
    os::Result<std::optional<std::string>> optional_string(const char* name) const;
    // A member that must be an array of strings.
    os::Result<std::vector<std::string>> strings(const char* name) const;

    // The error of arguments the operation cannot use:
    // "Invalid arguments for command <operation>: <detail>".
    os::Error invalid(std::string_view detail) const;

  private:
    std::string_view operation_;
    JsonObject* object_;
};

using HandlerResult = os::Result<JsonValue>;
using Handler = HandlerResult (*)(const CallArgs&, const CallContext&);

struct HandlerEntry {
    std::string_view operation;  // "<module>.<operation>"
    Handler handler;
};

// The handlers of the application, window and webview modules (reading only) and of the path
// module.
std::span<const HandlerEntry> app_and_window_handlers();
std::span<const HandlerEntry> path_handlers();

}  // namespace webshell::page_calls
