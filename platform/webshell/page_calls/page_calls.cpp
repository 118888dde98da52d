/*
 * Turns a posted message into an answer in fixed steps: read "cmd", look up its handler, let
 * decide_call judge the call, and only then look at "args" and run the handler. Each failure on
 * the way becomes a Rejected with a text for the page. Wrapping the answer with the caller's "id"
 * is a separate step that reads the same message again, so a rejected call can still be matched to
 * its caller.
 */
#include "webshell/page_calls/page_calls.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "handlers.hpp"
#include "json.hpp"

namespace webshell {
namespace {

using page_calls::CallArgs;
using page_calls::Handler;
using page_calls::HandlerEntry;
using page_calls::HandlerResult;
using page_calls::JsonValue;

constexpr std::string_view INVALID_CALL =
    "Invalid call: expected an object with the command's name in \"cmd\"";

// Searches both handler tables for an exact, case-sensitive match; null means the shell has no
// such operation, which handles_operation and the permission decision both rely on.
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

std::string failure_message(std::string_view operation, std::string_view detail) {
    std::string message = "Command ";
    message += operation;
    message += " failed: ";
    message += detail;
    return message;
}

// Calls `handler` without a null check, so it must be reached only after a Dispatch verdict for an
// operation that has one.
CallAnswer run_handler(Handler handler, std::string_view operation, const JsonValue& message,
                       const CallContext& context) {
    // An explicit null counts as no arguments, so {"args": null} and a missing "args" look the
    // same to the handler, while a list or a string is refused before it runs.
    const JsonValue* args = message.member("args");
    if (args != nullptr && args->is_null()) {
        args = nullptr;
    }
    if (args != nullptr && args->as_object() == nullptr) {
        return Rejected{CallArgs(operation, nullptr).invalid("\"args\" must be an object").text};
    }
    // Nothing a handler throws may reach the engine's callback; the page gets it as the error.
    try {
        HandlerResult result = handler(CallArgs(operation, args), context);
        if (!result) {
            return Rejected{result.error().text};
        }
        return Resolved{std::move(result.value().text)};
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
    const std::optional<JsonValue> message = page_calls::parse_json(message_json);
    return answer_page_call(tables, message ? &*message : nullptr, site, context);
}

CallAnswer answer_page_call(const PermissionTables& tables, const JsonValue* message,
                            const CallSite& site, const CallContext& context) {
    const JsonValue* command = message != nullptr ? message->member("cmd") : nullptr;
    const std::string* operation = command != nullptr ? command->as_string() : nullptr;
    if (operation == nullptr) {
        return Rejected{std::string(INVALID_CALL)};
    }
    const Handler handler = find_handler(*operation);
    // The lookup above runs nothing; its outcome is passed in so that decide_call alone chooses
    // the error for an ungranted or unknown operation.
    CallDecision decision = decide_call(tables, *operation, site.window_label, site.webview_label,
                                        site.origin, handler != nullptr);
    if (decision.verdict != CallVerdict::Dispatch) {
        return Rejected{std::move(decision.error)};
    }
    // `message` cannot be null here: `operation` points into it.
    return run_handler(handler, *operation, *message, context);
}

std::string answer_message(std::string_view message_json, const CallAnswer& answer) {
    const std::optional<JsonValue> message = page_calls::parse_json(message_json);
    return answer_message(message ? &*message : nullptr, answer);
}

std::string answer_message(const JsonValue* message, const CallAnswer& answer) {
    const JsonValue* id = message != nullptr ? message->member("id") : nullptr;
    // The id is echoed whatever its JSON type, so 7 stays a number and "7" a string.
    page_calls::JsonText id_json{id != nullptr ? page_calls::to_json(*id) : "null"};
    if (const auto* resolved = std::get_if<Resolved>(&answer)) {
        // A resolved value is JSON text already and goes in as is; quoting it would turn an object
        // into a string. An error message is plain text and needs json_string.
        return page_calls::json_object(
                   {{"id", std::move(id_json)}, {"result", page_calls::JsonText{resolved->json}}})
            .text;
    }
    return page_calls::json_object(
               {{"id", std::move(id_json)},
                {"error", page_calls::json_string(std::get<Rejected>(answer).message)}})
        .text;
}

}  // namespace webshell
