#include "page_call_reply.hpp"

namespace webshell::win32 {

std::string answer_posted_call(const PermissionTables& tables, std::string_view message_json,
                               const CallSite& site, const CallContext& context) {
    return answer_message(message_json, answer_page_call(tables, message_json, site, context));
}

}  // namespace webshell::win32
