#pragma once

// Calls into the shell made the way a page makes them, from a test's driver thread.

#include <string>
#include <string_view>

#include "webshell/window.hpp"

namespace webshell::testing {

// Runs `message` (a JavaScript expression, e.g. a JSON object literal) through the page-call
// channel of the page in `window` and returns what the page saw: "resolved <JSON of the value>",
// "rejected <error message>", or "no channel" when the page has none. The outcome travels back
// through the page's title. Throws when the page does not answer in time.
std::string call_from_page(const Window& window, std::string_view message);

// The names among the page's own global properties that could belong to the shell (any that
// mentions it, or starts with "__"), as a JSON array; "[]" when there are none.
std::string shell_like_globals(const Window& window);

}  // namespace webshell::testing
