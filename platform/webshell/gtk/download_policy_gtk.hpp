#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// The shell has no download feature, and the engine's own would save what a page sends into the
// user's folders without asking (and remove a file of the same name). Every download of the
// context is cancelled as soon as it starts, before a destination exists. UI thread.
void refuse_downloads(WebKitWebContext* context);

// Whether a response would only be downloaded by the web view: an attachment, or content it
// cannot show. Such responses are ignored rather than handed to the download machinery.
bool download_only(WebKitResponsePolicyDecision* decision);

}  // namespace webshell::gtk
