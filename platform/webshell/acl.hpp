#pragma once

namespace webshell {

// The permission tables consulted on every call from a page. Filled in with the page-call
// bridge; empty tables refuse every call.
struct PermissionTables {};

}  // namespace webshell
