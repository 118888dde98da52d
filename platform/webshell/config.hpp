#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "webshell/acl/acl.hpp"
#include "webshell/page_names.hpp"
#include "webshell/semver.hpp"

namespace webshell {

// Decoded RGBA pixels, rows from top to bottom; the bytes live in the executable.
struct Icon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Read-only map from request path ("/index.html") to the bytes of the file, compiled in.
struct AssetTable {
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> entries;
    // Room for the content hashes a content-security policy would need; empty without a policy.
    std::vector<std::string> global_hashes;
    std::map<std::string, std::vector<std::string>> html_hashes;
};

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    // The program name under which earlier versions of this very application let the webview keep
    // pages' data in the engine's own folders, to be carried over into the application's; none
    // for an application that never had them, so that no other program's folders are taken.
    std::optional<std::string> earlier_program_name;
};

struct SecuritySettings {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    bool isolation_pattern = false;  // false: the page talks to the bridge directly
    std::map<std::string, std::string> extra_headers;
};

// A window declared in the record; the shell creates declared windows by itself.
struct WindowConfig {
    std::string label;
};

struct AppSettings {
    std::vector<WindowConfig> windows;
    SecuritySettings security;
    bool with_global_api = false;
    bool tray_icon = false;
    bool macos_private_api = false;
    bool linux_switches = false;
};

struct BuildSettings {
    std::string frontend_dist;
    std::optional<std::string> dev_url;
    std::vector<std::string> before_commands;
};

// The packaging values carried at run time; the installer's other settings live with the
// packaging, not in the record.
struct BundleSettings {
    std::vector<std::string> icons;
    std::string webview_install_mode = "download-bootstrapper-silent";
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::vector<std::string> authors;
    std::string description;
};

// The configuration record: built once at start-up, handed to the shell, never changed.
struct Config {
    Identity identity;
    AppSettings app;
    BuildSettings build;
    BundleSettings bundle;
    std::map<std::string, std::string> plugins;
    PackageInfo package;
    Icon default_window_icon;
    PermissionTables permissions;
    AssetTable assets;
    // The application's scheme and page-call channel; the application must set both, and
    // Builder::run refuses names that are not usable.
    PageNames page_names;
};

}  // namespace webshell
