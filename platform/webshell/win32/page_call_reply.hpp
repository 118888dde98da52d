#pragma once

#include <string>
#include <string_view>

#include "webshell/acl/acl.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell::win32 {

// The answer the Windows bridge posts back for a call that a page posts with
// window.chrome.webview.postMessage({cmd: "<module>.<operation>", args: {...}, id}): the answer
// every engine gives (answer_page_call: the permission check first, then the same operations,
// values and error texts), as the message {"id": <id>, "result": <value>} or {"id": <id>,
// "error": "<message>"} (answer_message). UI thread.
std::string answer_posted_call(const PermissionTables& tables, std::string_view message_json,
                               const CallSite& site, const CallContext& context);

}  // namespace webshell::win32
