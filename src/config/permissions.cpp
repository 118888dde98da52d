/*
 * Names the permission sets for the main window's local page and resolves them against the shell's
 * catalogue into the tables that build_configuration stores. An error from either step is thrown
 * as FatalError, which build_on_config_thread turns into a message.
 */
#include "config/permissions.hpp"

#include <array>

#include "fatal.hpp"

namespace corvessa {

webshell::Capability main_window_capability() {
    webshell::Capability capability;
    capability.identifier = "main-window";
    capability.description = "What the shell's own loading page may call in the main window.";
    // The backend's pages are remote: no call of theirs is ever granted.
    capability.app_local = true;
    capability.windows = {"main"};
    // Each name must exist in the catalogue: an unknown one fails in resolve_capabilities and
    // start-up ends with status 101.
    capability.permissions = {
        "path:default",  "event:default",     "window:default", "webview:default", "app:default",
        "image:default", "resources:default", "menu:default",   "tray:default",
    };
    return capability;
}

webshell::PermissionTables build_permission_tables() {
    auto catalogue = webshell::shell_catalogue();
    if (!catalogue) {
        throw FatalError("the permission catalogue is defective: " + catalogue.error().text);
    }
    const std::array capabilities = {main_window_capability()};
    auto tables = webshell::resolve_capabilities(std::move(catalogue).value(), capabilities);
    if (!tables) {
        throw FatalError("the permission grants are defective: " + tables.error().text);
    }
    return std::move(tables).value();
}

}  // namespace corvessa
