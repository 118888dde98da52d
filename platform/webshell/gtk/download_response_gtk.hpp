#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// Whether a response would only be downloaded by the web view: an attachment, or content it
// cannot show. Such responses are handed to the download machinery, which asks the user.
bool download_only(WebKitResponsePolicyDecision* decision);

}  // namespace webshell::gtk
