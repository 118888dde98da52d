#pragma once

#include "webshell/acl/acl.hpp"

namespace corvessa {

// The main window's capability: the default sets of the nine core modules, for the
// application-local page (the loading page) in the window labelled "main" only.
webshell::Capability main_window_capability();

// The permission tables of the configuration record: the shell's catalogue with the main
// window's capability resolved against it, and an empty deny list. Touches no global state.
// Throws FatalError when the compiled-in catalogue or capability is defective (an unknown
// permission name, a label pattern that does not compile).
webshell::PermissionTables build_permission_tables();

}  // namespace corvessa
