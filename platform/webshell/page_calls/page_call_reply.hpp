#pragma once

#include <string>
#include <string_view>

#include "webshell/acl/acl.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell {

// The answer posted back for a call that a page posts as a message of its own
// ({cmd: "<module>.<operation>", args: {...}, id}), for engines whose channel carries messages
// rather than promises: the answer every engine gives (answer_page_call: the permission check
// first, then the same operations, values and error texts), as the message {"id": <id>,
// "result": <value>} or {"id": <id>, "error": "<message>"} (answer_message). The message is read
// once. UI thread.
std::string answer_posted_call(const PermissionTables& tables, std::string_view message_json,
                               const CallSite& site, const CallContext& context);

}  // namespace webshell
