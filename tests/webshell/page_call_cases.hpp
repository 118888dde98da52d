#pragma once

// Calls as pages post them and the answers every engine gives, shared by the tests of each engine
// so that the engines cannot drift apart.

#include <ostream>
#include <span>
#include <string>

#include "webshell/acl/acl.hpp"
#include "webshell/page_calls/page_calls.hpp"

namespace webshell {
void PrintTo(const CallAnswer& answer, std::ostream* out);
}  // namespace webshell

namespace webshell::testing {

// One call: the message a page posts, from a window labelled `window_label` (its webview labelled
// alike) showing a page of `origin`, and the answer with FixedCallContext's facts and
// main_window_tables()' grants.
struct PageCallCase {
    const char* name;
    std::string message;
    std::string window_label;
    CallOrigin origin;
    CallAnswer expected;
};
void PrintTo(const PageCallCase& call, std::ostream* out);

// The permission check before anything else.
std::span<const PageCallCase> permission_cases();
// Messages that are no call.
std::span<const PageCallCase> malformed_cases();
// Hostile messages: deep nesting, huge numbers, bad escapes, invalid UTF-8, NUL.
std::span<const PageCallCase> hostile_cases();
// The application's and the window's facts.
std::span<const PageCallCase> app_and_window_cases();
// Path operations whose answers are the same under every platform's path rules.
std::span<const PageCallCase> portable_path_cases();

}  // namespace webshell::testing
