/*
 * Answers a posted call from a single parse: a null pointer stands for unreadable text, which
 * answer_page_call rejects and answer_message then wraps with a null "id".
 */
#include "webshell/page_calls/page_call_reply.hpp"

#include <optional>

#include "webshell/page_calls/json.hpp"

namespace webshell {

std::string answer_posted_call(const PermissionTables& tables, std::string_view message_json,
                               const CallSite& site, const CallContext& context) {
    const std::optional<page_calls::JsonValue> message = page_calls::parse_json(message_json);
    const page_calls::JsonValue* read = message ? &*message : nullptr;
    return answer_message(read, answer_page_call(tables, read, site, context));
}

}  // namespace webshell
