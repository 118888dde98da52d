#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "webshell/acl/acl.hpp"

namespace webshell::win32 {

// What the Windows bridge reads of a call that a page posts with
// window.chrome.webview.postMessage({cmd: "<module>.<operation>", args: {...}, id}): the
// operation's name, when "cmd" holds a string, and the JSON text of "id" ("null" without one).
// Nothing else of the message is looked at.
struct PostedCall {
    std::optional<std::string> command;
    std::string id_json = "null";
};

// Reads a posted message's JSON text; a message that is no JSON object gives no command.
PostedCall read_posted_call(std::string_view message_json);

// The answer the bridge posts back for one call, as JSON: {"id": <the call's id>, "error":
// "<message>"}. The permission check comes first, as on the other engine: a call the grants do not
// cover is not allowed, an operation outside them is not found. The Windows engine carries out no
// operation yet, so a call the grants do cover is answered as not found too.
std::string answer_posted_call(const PermissionTables& tables, std::string_view message_json,
                               std::string_view window_label, const CallOrigin& origin);

}  // namespace webshell::win32
