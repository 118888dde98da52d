#include "webshell/page_calls/page_calls.hpp"

#include <json-glib/json-glib.h>

#include <array>
#include <exception>
#include <memory>
#include <utility>

#include "handlers.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/url.hpp"

namespace webshell {
namespace {

using page_calls::CallArgs;
using page_calls::Handler;
using page_calls::HandlerEntry;
using page_calls::HandlerResult;
using page_calls::JsonValue;

constexpr std::string_view INVALID_CALL =
    "Invalid call: expected an object with the command's name in \"cmd\"";

struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};

Handler find_handler(std::string_view operation) {
    for (const auto handlers :
         {page_calls::app_and_window_handlers(), page_calls::path_handlers()}) {
        for (const HandlerEntry& entry : handlers) {
            if (entry.operation == operation) {
                return entry.handler;
            }
        }
    }
    return nullptr;
}

// The parsed message, or null when it is not JSON text.
JsonValue parse_json(std::string_view text) {
    // json-glib reads a C string; an embedded NUL would cut the message short.
    if (text.find('\0') != std::string_view::npos) {
        return nullptr;
    }
    const std::string terminated(text);
    GError* raw_error = nullptr;
    JsonValue value(json_from_string(terminated.c_str(), &raw_error));
    const std::unique_ptr<GError, GErrorFree> error(raw_error);
    return error ? nullptr : std::move(value);
}

std::string to_json_text(JsonNode* node) {
    const std::unique_ptr<gchar, GFree> text(json_to_string(node, FALSE));
    return text ? std::string(text.get()) : std::string("null");
}

std::string failure_message(std::string_view operation, std::string_view detail) {
    std::string message = "Command ";
    message += operation;
    message += " failed: ";
    message += detail;
    return message;
}

CallAnswer run_handler(Handler handler, std::string_view operation, JsonObject* message,
                       const CallContext& context) {
    JsonObject* args_object = nullptr;
    if (JsonNode* args = json_object_get_member(message, "args");
        args != nullptr && !JSON_NODE_HOLDS_NULL(args)) {
        if (!JSON_NODE_HOLDS_OBJECT(args)) {
            return Rejected{
                CallArgs(operation, nullptr).invalid("\"args\" must be an object").text};
        }
        args_object = json_node_get_object(args);
    }
    // Nothing a handler throws may reach the engine's callback; the page gets it as the error.
    try {
        HandlerResult result = handler(CallArgs(operation, args_object), context);
        if (!result) {
            return Rejected{result.error().text};
        }
        return Resolved{to_json_text(result.value().get())};
    } catch (const std::exception& error) {
        return Rejected{failure_message(operation, error.what())};
    } catch (...) {
        return Rejected{failure_message(operation, "unknown error")};
    }
}

}  // namespace

bool handles_operation(std::string_view operation) {
    return find_handler(operation) != nullptr;
}

CallAnswer answer_page_call(const PermissionTables& tables, std::string_view message_json,
                            const CallSite& site, const CallContext& context) {
    const JsonValue message = parse_json(message_json);
    if (!message || !JSON_NODE_HOLDS_OBJECT(message.get())) {
        return Rejected{std::string(INVALID_CALL)};
    }
    JsonObject* object = json_node_get_object(message.get());
    JsonNode* command = json_object_get_member(object, "cmd");
    if (command == nullptr || !JSON_NODE_HOLDS_VALUE(command) ||
        json_node_get_value_type(command) != G_TYPE_STRING) {
        return Rejected{std::string(INVALID_CALL)};
    }
    const std::string operation = json_node_get_string(command);

    const Handler handler = find_handler(operation);
    CallDecision decision = decide_call(tables, operation, site.window_label, site.webview_label,
                                        site.origin, handler != nullptr);
    if (decision.verdict != CallVerdict::Dispatch) {
        return Rejected{std::move(decision.error)};
    }
    return run_handler(handler, operation, object, context);
}

}  // namespace webshell
