/*
 * Pins down what the application's own configuration lets a page call. The permission tables are
 * built by the production code, then compared with a handwritten list of granted and refused
 * operations, from the view of several callers. Further tests look at the shape of the rules
 * themselves, at single calls with their exact error texts, and at the capability. A change to the
 * shell's catalogue or to the configuration has to be matched by a deliberate change to the list
 * here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/permissions.hpp"

namespace corvessa {
namespace {

using webshell::AppLocal;
using webshell::CallOrigin;
using webshell::CallVerdict;
using webshell::PermissionTables;
using webshell::Remote;

// Splits one module's operations by the expected answer for the loading page. Together the two
// lists must name each operation of the module, so a new one in the catalogue fails the test until
// it is put on one side.
struct ModuleGrants {
    std::vector<std::string> granted;
    std::vector<std::string> refused;
};

// What the main window's page may call, module by module, written out independently of the
// catalogue's data so that a change to either shows up here.
const std::map<std::string, ModuleGrants>& expected_grants() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The map sorts by module name, so catalogue order plays no part in this comparison.
    // For "window", 28 granted and 50 refused names make up its 78 operations.
    static const std::map<std::string, ModuleGrants> expected = {
        {"path",
         {{"resolve_directory", "resolve", "normalize", "join", "dirname", "basename", "extname",
           "is_absolute"},
          {}}},
        {"event", {{"emit", "emit_to", "listen", "unlisten"}, {}}},
        {"window",
         {{"inner_position",
           "outer_position",
           "inner_size",
           "outer_size",
           "scale_factor",
           "is_maximized",
           "is_minimized",
           "is_fullscreen",
           "is_focused",
           "is_decorated",
           "is_resizable",
           "is_maximizable",
           "is_minimizable",
           "is_closable",
           "is_visible",
           "is_enabled",
           "is_always_on_top",
           "title",
           "theme",
           "get_all_windows",
           "current_monitor",
           "primary_monitor",
           "available_monitors",
           "monitor_from_point",
           "cursor_position",
           "activity_name",
           "scene_identifier",
           "internal_toggle_maximize"},
          {"create",
           "show",
           "hide",
           "close",
           "destroy",
           "set_focus",
           "center",
           "maximize",
           "minimize",
           "unmaximize",
           "unminimize",
           "toggle_maximize",
           "set_title",
           "set_size",
           "set_position",
           "set_min_size",
           "set_max_size",
           "set_size_constraints",
           "set_decorations",
           "set_shadow",
           "set_effects",
           "set_icon",
           "set_overlay_icon",
           "set_badge_count",
           "set_badge_label",
           "set_progress_bar",
           "set_theme",
           "set_title_bar_style",
           "set_background_color",
           "set_always_on_top",
           "set_always_on_bottom",
           "set_visible_on_all_workspaces",
           "set_fullscreen",
           "set_simple_fullscreen",
           "set_skip_taskbar",
           "set_cursor_grab",
           "set_cursor_icon",
           "set_cursor_position",
           "set_cursor_visible",
           "set_ignore_cursor_events",
           "set_content_protected",
           "set_closable",
           "set_maximizable",
           "set_minimizable",
           "set_resizable",
           "set_focusable",
           "set_enabled",
           "request_user_attention",
           "start_dragging",
           "start_resize_dragging"}}},
        {"webview",
         {{"get_all_webviews", "position", "size", "internal_toggle_devtools"},
          {"create", "create_window", "show", "hide", "close", "reparent", "print", "set_position",
           "set_size", "set_focus", "set_zoom", "set_background_color", "set_auto_resize",
           "clear_all_browsing_data"}}},
        {"app",
         {{"name", "version", "identifier", "shell_version", "bundle_type",
           "supports_multiple_windows", "register_listener", "remove_listener"},
          {"show", "hide", "default_window_icon", "set_app_theme", "set_dock_visibility",
           "list_data_stores", "remove_data_store"}}},
        {"image", {{"from_bytes", "from_path", "from_rgba", "rgba", "size"}, {}}},
        {"resources", {{"close"}, {}}},
        {"menu",
         {{"new",
           "create_default",
           "append",
           "prepend",
           "insert",
           "remove",
           "remove_at",
           "items",
           "get",
           "popup",
           "text",
           "set_text",
           "is_enabled",
           "set_enabled",
           "is_checked",
           "set_checked",
           "set_accelerator",
           "set_icon",
           "set_as_app_menu",
           "set_as_window_menu",
           "set_as_help_menu",
           "set_as_windows_menu"},
          {}}},
        {"tray",
         {{"new", "get_by_id", "remove_by_id", "set_icon", "set_template_icon",
           "set_icon_as_template", "set_menu", "set_title", "set_tooltip", "set_visible",
           "set_show_menu_on_left_click", "set_temp_dir_path"},
          {}}},
        {"log", {{}, {"write"}}},
    };
    return expected;
}

// Callers that matter: the loading page in the main window is the only one granted anything.
struct Caller {
    const char* what;
    const char* window;
    const char* webview;
    CallOrigin origin;
    // True for the one caller that gets the granted operations; for the others even those must be
    // refused.
    bool is_loading_page_in_main;
};

// The rows after the first vary the label or the origin, to show that both are needed: a longer
// label, another case of letters, the right label on the webview instead of the window, and remote
// pages inside the right window.
const Caller CALLERS[] = {
    {"loading page in main", "main", "main", AppLocal{}, true},
    {"loading page in another window", "other", "other", AppLocal{}, false},
    {"loading page in a window whose label starts with main", "mainx", "mainx", AppLocal{}, false},
    {"loading page in a window labelled Main", "Main", "Main", AppLocal{}, false},
    // Webview labels carry no grant: the capability names none.
    {"loading page in another window's webview labelled main", "other", "main", AppLocal{}, false},
    {"backend page in main", "main", "main", Remote{"http://127.0.0.1:8000/"}, false},
    {"backend page below the root in main", "main", "main",
     Remote{"http://127.0.0.1:8000/settings?tab=1"}, false},
    // Only the shell decides what is application-local, never the URL a remote page shows.
    {"remote page posing as the app scheme", "main", "main",
     Remote{"corvessa://localhost/index.html"}, false},
};

TEST(MainWindowGrants, EveryOperationOfTheCatalogueAgainstEveryCaller) {
    const PermissionTables tables = build_permission_tables();
    const auto& expected = expected_grants();

    std::size_t operations = 0;
    // Counts allowed pairs of operation and caller over the whole run, not operations. It comes to
    // the number of granted operations only if a single caller is allowed each of them.
    std::size_t granted_in_main = 0;
    // Equal sizes here and a lookup for each module below together show that catalogue and list
    // name the same modules. The lookup is an ASSERT because at() would throw on a missing name.
    ASSERT_EQ(tables.catalogue.modules().size(), expected.size());
    for (const webshell::Module& module : tables.catalogue.modules()) {
        SCOPED_TRACE(module.name);
        ASSERT_EQ(expected.count(module.name), 1u);
        const ModuleGrants& grants = expected.at(module.name);
        const std::set<std::string> granted(grants.granted.begin(), grants.granted.end());
        // Starts from the granted names and adds the refused ones. A name entered in both lists
        // would merge here and count as granted.
        std::set<std::string> listed = granted;
        listed.insert(grants.refused.begin(), grants.refused.end());
        // The catalogue holds exactly the listed operations, each once.
        EXPECT_EQ(std::set<std::string>(module.operations.begin(), module.operations.end()),
                  listed);
        // The set comparison above would hide an operation that the catalogue holds twice; the
        // plain count would then be larger than the number of distinct names.
        EXPECT_EQ(module.operations.size(), listed.size());

        for (const std::string& operation : module.operations) {
            const std::string name = module.name + "." + operation;
            // Depends on the operation alone. It is combined with the caller's flag below, so
            // window.title is expected to pass for the first caller and fail for the other seven.
            const bool expect_granted = granted.count(operation) == 1;
            for (const Caller& caller : CALLERS) {
                const auto result = webshell::check_permission(tables, name, caller.window,
                                                               caller.webview, caller.origin);
                EXPECT_EQ(result.allowed, expect_granted && caller.is_loading_page_in_main)
                    << name << " from " << caller.what;
                // The handled flag is true, so the verdict depends on the permission alone and a
                // NotFound here would be an error.
                const auto decision = webshell::decide_call(tables, name, caller.window,
                                                            caller.webview, caller.origin, true);
                // Branches on the actual result, not on the expected one, so this part checks that
                // decide_call agrees with check_permission even when the expectation above has
                // failed.
                if (result.allowed) {
                    EXPECT_EQ(decision.verdict, CallVerdict::Dispatch) << name;
                    ++granted_in_main;
                } else {
                    EXPECT_EQ(decision.verdict, CallVerdict::NotAllowed) << name;
                    EXPECT_EQ(decision.error, "Command " + name + " not allowed by ACL");
                }
            }
            ++operations;
        }
    }
    EXPECT_EQ(operations, 164u);
    // The granted lists add up to 8 + 4 + 28 + 4 + 8 + 5 + 1 + 22 + 12 = 92, with none from "log".
    // Each was allowed to one of the eight callers.
    EXPECT_EQ(granted_in_main, 92u);
}

TEST(MainWindowGrants, NinetyTwoGrantsEachOneAppLocalForMainOnly) {
    const PermissionTables tables = build_permission_tables();
    // The grants are keyed by operation, so this counts distinct operations. An extra rule for an
    // operation already present would not show here, which is why the loop checks the size of each
    // list.
    ASSERT_EQ(tables.grants.size(), 92u);
    for (const auto& [operation, grants] : tables.grants) {
        SCOPED_TRACE(operation);
        // A second rule would mean another capability or a remote origin for the same operation.
        // This and the window check below stop the test because front() needs an element.
        ASSERT_EQ(grants.size(), 1u);
        const webshell::AccessRule& grant = grants.front();
        EXPECT_TRUE(std::holds_alternative<AppLocal>(grant.origin));
        ASSERT_EQ(grant.windows.size(), 1u);
        // Compares the pattern's own text, so a wider one such as "main*" would fail here even
        // though it matches the label "main".
        EXPECT_EQ(grant.windows.front().text(), "main");
        EXPECT_TRUE(grant.webviews.empty());
        EXPECT_FALSE(grant.scope.has_value());
    }
    EXPECT_TRUE(tables.denies.empty());

    // The grants are exactly the core set: the nine modules' defaults, without the log sink.
    std::set<std::string> core_operations;
    // The core set holds permission identifiers while the grants are keyed by operation, so each
    // is translated first: "window:allow-title" becomes "window.title".
    for (const std::string& identifier : tables.catalogue.core_default_set()) {
        core_operations.insert(tables.catalogue.find_permission(identifier)->operation);
    }
    std::set<std::string> granted_operations;
    for (const auto& entry : tables.grants) granted_operations.insert(entry.first);
    // Comparing names catches what the count of 92 cannot: one core operation missing while
    // another, outside the core set, is granted in its place.
    EXPECT_EQ(granted_operations, core_operations);
    EXPECT_EQ(tables.catalogue.permissions().size(), 328u);
}

TEST(MainWindowGrants, CasesThatMatter) {
    const PermissionTables tables = build_permission_tables();
    const CallOrigin loading_page = AppLocal{};
    const CallOrigin backend = Remote{"http://127.0.0.1:8000/"};
    struct Case {
        const char* operation;
        // Refers to one of the two origins declared above, which live until the end of the test; a
        // temporary in the table would not serve here.
        const CallOrigin& origin;
        CallVerdict verdict;
        std::string error;
    };
    // The pairs show where the verdict changes. An unknown operation of a known module is
    // NotAllowed, as if it existed and were refused, while "fs" is not a module at all and gives
    // NotFound. For "greet" the origin makes no difference, because no module is found before
    // rules are looked at.
    const Case cases[] = {
        {"window.inner_size", loading_page, CallVerdict::Dispatch, ""},
        {"window.set_title", loading_page, CallVerdict::NotAllowed,
         "Command window.set_title not allowed by ACL"},
        {"window.inner_size", backend, CallVerdict::NotAllowed,
         "Command window.inner_size not allowed by ACL"},
        {"tray.new", loading_page, CallVerdict::Dispatch, ""},
        {"menu.new", loading_page, CallVerdict::Dispatch, ""},
        {"log.write", loading_page, CallVerdict::NotAllowed,
         "Command log.write not allowed by ACL"},
        {"log.write", backend, CallVerdict::NotAllowed, "Command log.write not allowed by ACL"},
        {"window.no_such_operation", loading_page, CallVerdict::NotAllowed,
         "Command window.no_such_operation not allowed by ACL"},
        // The application defines no operations of its own.
        {"greet", loading_page, CallVerdict::NotFound, "Command greet not found"},
        {"greet", backend, CallVerdict::NotFound, "Command greet not found"},
        {"fs.read_file", backend, CallVerdict::NotFound, "Command fs.read_file not found"},
    };
    for (const Case& c : cases) {
        const auto decision =
            webshell::decide_call(tables, c.operation, "main", "main", c.origin, true);
        EXPECT_EQ(decision.verdict, c.verdict) << c.operation;
        EXPECT_EQ(decision.error, c.error) << c.operation;
    }
    // Granted but not implemented by the shell: the page learns only that it is not found.
    const auto unhandled =
        webshell::decide_call(tables, "tray.new", "main", "main", loading_page, false);
    EXPECT_EQ(unhandled.verdict, CallVerdict::NotFound);
    EXPECT_EQ(unhandled.error, "Command tray.new not found");
}

TEST(MainWindowCapability, CoversTheMainWindowsLoadingPageOnly) {
    // Looks at the capability before it is resolved, so a mistake in the configuration shows up
    // here apart from any in the resolving code.
    const webshell::Capability capability = main_window_capability();
    EXPECT_TRUE(capability.app_local);
    // Without remote URLs no page loaded over the network is covered, the backend's included,
    // although it is shown in the same window.
    EXPECT_TRUE(capability.remote_urls.empty());
    EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(capability.webviews.empty());
    // Counts identifiers, not operations: a set such as "window:default" is one entry here but
    // stands for 28 operations.
    EXPECT_EQ(capability.permissions.size(), 9u);
    // Errors in resolving name the capability by its identifier, so an empty one would leave such
    // a message without its subject.
    EXPECT_FALSE(capability.identifier.empty());
}

}  // namespace
}  // namespace corvessa
