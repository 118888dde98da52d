/*
 * Supplies the inputs of a page-call test: the permission tables come from resolving one
 * capability against the shell catalogue, the context starts from fixed facts that a test may
 * overwrite, and the message is assembled as text.
 */
#include "bridge_test_support.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace webshell::testing {

PermissionTables main_window_tables() {
    auto catalogue = shell_catalogue();
    // Throwing makes a broken catalogue fail the test with its own error text, before any call is
    // judged against missing grants.
    if (!catalogue) {
        throw std::runtime_error(catalogue.error().text);
    }
    Capability capability;
    capability.identifier = "main-window";
    capability.app_local = true;
    capability.windows = {"main"};
    capability.permissions = {
        "path:default",  "event:default",     "window:default", "webview:default", "app:default",
        "image:default", "resources:default", "menu:default",   "tray:default",
    };
    const std::array capabilities{capability};
    auto tables = resolve_capabilities(std::move(catalogue).value(), capabilities);
    if (!tables) {
        throw std::runtime_error(tables.error().text);
    }
    return std::move(tables).value();
}

FixedCallContext::FixedCallContext() {
    app_facts = AppFacts{"corvessa", "2.4.2", "com.corvessa.app", "1.0.0"};
    window_facts.inner_position = {10, 20};
    window_facts.inner_size = {1280, 800};
    window_facts.outer_position = {5, 0};
    window_facts.outer_size = {1290, 825};
    window_facts.scale_factor = 1.0;
    window_facts.focused = true;
    window_facts.visible = true;
    window_facts.title = "Corvessa";
    window_facts.webview_size = {1280, 800};
}

// Nothing is escaped, so both parts must already suit JSON: "path.join" and "{}" give
// {"cmd":"path.join","args":{},"id":1}.
std::string call_message(const std::string& command, const std::string& args_json) {
    return R"({"cmd":")" + command + R"(","args":)" + args_json + R"(,"id":1})";
}

}  // namespace webshell::testing
