#pragma once

// Inside the page-call answering: a call's arguments and the handlers of the modules the shell
// answers, over the page calls' own JSON. Not part of the shell's interface.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "os/result.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell::page_calls {

JsonText json_strings(const std::vector<std::string>& texts);
JsonText json_position(PhysicalPosition position);  // {"x", "y"}
JsonText json_size(PhysicalSize size);              // {"width", "height"}

// The arguments of one call: the members of its "args" object. A read-only view; the object
// belongs to the caller and outlives it.
class CallArgs {
  public:
    // `object` may be null: a call without arguments.
    CallArgs(std::string_view operation, const JsonValue* object)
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
    const JsonValue* member(const char* name) const;

    std::string_view operation_;
    const JsonValue* object_;
};

using HandlerResult = os::Result<JsonText>;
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
