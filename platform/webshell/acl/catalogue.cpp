// The shell's catalogue of page-callable operations and their default permission sets.
//
// A module's default set holds what a page may safely be given without thinking twice: reading
// state, and the modules whose whole purpose is page-driven (paths, events, images, menus, tray
// icons). Operations that change or create windows and webviews, touch the application as a
// whole, or write into the log are left out and must be granted one by one.

#include <array>
#include <span>
#include <string_view>

#include "webshell/acl/acl.hpp"

namespace webshell {
namespace {

struct OperationEntry {
    std::string_view name;
    bool in_default;
};

constexpr bool DEFAULT = true;
constexpr bool OPT_IN = false;

constexpr OperationEntry PATH_OPERATIONS[] = {
    {"resolve_directory", DEFAULT},  // the shell's well-known directories
    {"resolve", DEFAULT},           {"normalize", DEFAULT}, {"join", DEFAULT},
    {"dirname", DEFAULT},           {"basename", DEFAULT},  {"extname", DEFAULT},
    {"is_absolute", DEFAULT},
};

constexpr OperationEntry EVENT_OPERATIONS[] = {
    {"emit", DEFAULT},
    {"emit_to", DEFAULT},
    {"listen", DEFAULT},
    {"unlisten", DEFAULT},
};

constexpr OperationEntry WINDOW_OPERATIONS[] = {
    // Reading geometry and state.
    {"inner_position", DEFAULT},
    {"outer_position", DEFAULT},
    {"inner_size", DEFAULT},
    {"outer_size", DEFAULT},
    {"scale_factor", DEFAULT},
    {"is_maximized", DEFAULT},
    {"is_minimized", DEFAULT},
    {"is_fullscreen", DEFAULT},
    {"is_focused", DEFAULT},
    {"is_decorated", DEFAULT},
    {"is_resizable", DEFAULT},
    {"is_maximizable", DEFAULT},
    {"is_minimizable", DEFAULT},
    {"is_closable", DEFAULT},
    {"is_visible", DEFAULT},
    {"is_enabled", DEFAULT},
    {"is_always_on_top", DEFAULT},
    {"title", DEFAULT},
    {"theme", DEFAULT},
    {"get_all_windows", DEFAULT},
    {"current_monitor", DEFAULT},
    {"primary_monitor", DEFAULT},
    {"available_monitors", DEFAULT},
    {"monitor_from_point", DEFAULT},
    {"cursor_position", DEFAULT},
    {"activity_name", DEFAULT},     // mobile platforms name a window's activity
    {"scene_identifier", DEFAULT},  // and its scene
    // The shell's own title-bar double click; the public toggle below is opt-in.
    {"internal_toggle_maximize", DEFAULT},
    // Changing a window.
    {"create", OPT_IN},
    {"show", OPT_IN},
    {"hide", OPT_IN},
    {"close", OPT_IN},
    {"destroy", OPT_IN},
    {"set_focus", OPT_IN},
    {"center", OPT_IN},
    {"maximize", OPT_IN},
    {"minimize", OPT_IN},
    {"unmaximize", OPT_IN},
    {"unminimize", OPT_IN},
    {"toggle_maximize", OPT_IN},
    {"set_title", OPT_IN},
    {"set_size", OPT_IN},
    {"set_position", OPT_IN},
    {"set_min_size", OPT_IN},
    {"set_max_size", OPT_IN},
    {"set_size_constraints", OPT_IN},
    {"set_decorations", OPT_IN},
    {"set_shadow", OPT_IN},
    {"set_effects", OPT_IN},
    {"set_icon", OPT_IN},
    {"set_overlay_icon", OPT_IN},
    {"set_badge_count", OPT_IN},
    {"set_badge_label", OPT_IN},
    {"set_progress_bar", OPT_IN},
    {"set_theme", OPT_IN},
    {"set_title_bar_style", OPT_IN},
    {"set_background_color", OPT_IN},
    {"set_always_on_top", OPT_IN},
    {"set_always_on_bottom", OPT_IN},
    {"set_visible_on_all_workspaces", OPT_IN},
    {"set_fullscreen", OPT_IN},
    {"set_simple_fullscreen", OPT_IN},
    {"set_skip_taskbar", OPT_IN},
    {"set_cursor_grab", OPT_IN},
    {"set_cursor_icon", OPT_IN},
    {"set_cursor_position", OPT_IN},
    {"set_cursor_visible", OPT_IN},
    {"set_ignore_cursor_events", OPT_IN},
    {"set_content_protected", OPT_IN},
    {"set_closable", OPT_IN},
    {"set_maximizable", OPT_IN},
    {"set_minimizable", OPT_IN},
    {"set_resizable", OPT_IN},
    {"set_focusable", OPT_IN},
    {"set_enabled", OPT_IN},
    {"request_user_attention", OPT_IN},
    {"start_dragging", OPT_IN},
    {"start_resize_dragging", OPT_IN},
};

constexpr OperationEntry WEBVIEW_OPERATIONS[] = {
    {"get_all_webviews", DEFAULT},
    {"position", DEFAULT},
    {"size", DEFAULT},
    // The shell's own developer-tools shortcut; pages cannot open the tools any other way.
    {"internal_toggle_devtools", DEFAULT},
    {"create", OPT_IN},
    {"create_window", OPT_IN},  // a webview in a window of its own
    {"show", OPT_IN},
    {"hide", OPT_IN},
    {"close", OPT_IN},
    {"reparent", OPT_IN},
    {"print", OPT_IN},
    {"set_position", OPT_IN},
    {"set_size", OPT_IN},
    {"set_focus", OPT_IN},
    {"set_zoom", OPT_IN},
    {"set_background_color", OPT_IN},
    {"set_auto_resize", OPT_IN},
    {"clear_all_browsing_data", OPT_IN},
};

constexpr OperationEntry APP_OPERATIONS[] = {
    {"name", DEFAULT},
    {"version", DEFAULT},
    {"identifier", DEFAULT},
    {"shell_version", DEFAULT},
    {"bundle_type", DEFAULT},  // the kind of installer package the application came in
    {"supports_multiple_windows", DEFAULT},
    {"register_listener", DEFAULT},
    {"remove_listener", DEFAULT},
    {"show", OPT_IN},
    {"hide", OPT_IN},
    {"default_window_icon", OPT_IN},
    {"set_app_theme", OPT_IN},
    {"set_dock_visibility", OPT_IN},
    {"list_data_stores", OPT_IN},
    {"remove_data_store", OPT_IN},
};

constexpr OperationEntry IMAGE_OPERATIONS[] = {
    {"from_bytes", DEFAULT}, {"from_path", DEFAULT}, {"from_rgba", DEFAULT},
    {"rgba", DEFAULT},       {"size", DEFAULT},
};

constexpr OperationEntry RESOURCES_OPERATIONS[] = {
    {"close", DEFAULT},  // releases a resource handle the page holds
};

constexpr OperationEntry MENU_OPERATIONS[] = {
    {"new", DEFAULT},
    {"create_default", DEFAULT},
    {"append", DEFAULT},
    {"prepend", DEFAULT},
    {"insert", DEFAULT},
    {"remove", DEFAULT},
    {"remove_at", DEFAULT},
    {"items", DEFAULT},
    {"get", DEFAULT},
    {"popup", DEFAULT},
    {"text", DEFAULT},
    {"set_text", DEFAULT},
    {"is_enabled", DEFAULT},
    {"set_enabled", DEFAULT},
    {"is_checked", DEFAULT},
    {"set_checked", DEFAULT},
    {"set_accelerator", DEFAULT},
    {"set_icon", DEFAULT},
    {"set_as_app_menu", DEFAULT},
    {"set_as_window_menu", DEFAULT},
    {"set_as_help_menu", DEFAULT},     // macOS
    {"set_as_windows_menu", DEFAULT},  // macOS
};

constexpr OperationEntry TRAY_OPERATIONS[] = {
    {"new", DEFAULT},
    {"get_by_id", DEFAULT},
    {"remove_by_id", DEFAULT},
    {"set_icon", DEFAULT},
    {"set_template_icon", DEFAULT},  // sets the icon and marks it as a template image at once
    {"set_icon_as_template", DEFAULT},
    {"set_menu", DEFAULT},
    {"set_title", DEFAULT},
    {"set_tooltip", DEFAULT},
    {"set_visible", DEFAULT},
    {"set_show_menu_on_left_click", DEFAULT},
    {"set_temp_dir_path", DEFAULT},
};

// The log sink's module: a page writing a record into the application's log. Its default set
// holds its one operation, but the module is outside the core set.
constexpr OperationEntry LOG_OPERATIONS[] = {
    {"write", DEFAULT},
};

struct ModuleEntry {
    std::string_view name;
    std::span<const OperationEntry> operations;
};

constexpr ModuleEntry MODULES[] = {
    {"path", PATH_OPERATIONS},
    {"event", EVENT_OPERATIONS},
    {"window", WINDOW_OPERATIONS},
    {"webview", WEBVIEW_OPERATIONS},
    {"app", APP_OPERATIONS},
    {"image", IMAGE_OPERATIONS},
    {"resources", RESOURCES_OPERATIONS},
    {"menu", MENU_OPERATIONS},
    {"tray", TRAY_OPERATIONS},
    {"log", LOG_OPERATIONS},
};

constexpr std::array<std::string_view, 9> CORE_MODULES = {
    "path", "event", "window", "webview", "app", "image", "resources", "menu", "tray",
};

}  // namespace

os::Result<Catalogue> shell_catalogue() {
    std::vector<Module> modules;
    modules.reserve(std::size(MODULES));
    for (const ModuleEntry& entry : MODULES) {
        Module module{std::string(entry.name), {}, {}};
        for (const OperationEntry& operation : entry.operations) {
            module.operations.emplace_back(operation.name);
            if (operation.in_default) {
                module.default_set.push_back(
                    permission_identifier(entry.name, operation.name, true));
            }
        }
        modules.push_back(std::move(module));
    }
    return Catalogue::make(std::move(modules), CORE_MODULES);
}

}  // namespace webshell
