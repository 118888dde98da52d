#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/result.hpp"
#include "webshell/acl/pattern.hpp"

namespace webshell {

// Naming. A page calls an operation by "<module>.<operation>", for instance
// "window.inner_size"; the error messages it gets back carry the same text. Every operation has
// two permissions, "<module>:allow-<operation>" and "<module>:deny-<operation>". A module's
// default set is named "<module>:default"; "core:default" is the union of the core modules' sets.
inline constexpr char OPERATION_SEPARATOR = '.';
inline constexpr std::string_view DEFAULT_SET = "default";
inline constexpr std::string_view CORE_SET = "core:default";

// "<module>.<operation>".
std::string operation_name(std::string_view module, std::string_view operation);
// "<module>:allow-<operation>", or "<module>:deny-<operation>" when `allow` is false.
std::string permission_identifier(std::string_view module, std::string_view operation, bool allow);
// The module part of an operation name, or nullopt when the name has no module part (the
// application's own operations are named without one).
std::optional<std::string_view> module_of(std::string_view operation_name);

// One permission of the catalogue: it allows or denies one operation.
struct Permission {
    std::string identifier;  // "window:allow-inner_size"
    std::string operation;   // "window.inner_size"
    bool allow = true;       // false: a deny-permission
};

// One page-callable module: its operations (short names, in catalogue order) and its default
// set (identifiers of allow-permissions of this module).
struct Module {
    std::string name;
    std::vector<std::string> operations;
    std::vector<std::string> default_set;
};

// The catalogue of page-callable modules and their permissions, used to resolve permission names
// when the tables are built. Immutable value once made; safe to read from any thread.
class Catalogue {
  public:
    Catalogue() = default;

    // A catalogue of `modules`, with one allow- and one deny-permission for every operation and
    // a core default set that is the union of the default sets of `core_modules`. Fails when a
    // module or operation name is not snake_case or appears twice, a default set names
    // something that is not one of its module's allow-permissions, or a core module is unknown.
    static os::Result<Catalogue> make(std::vector<Module> modules,
                                      std::span<const std::string_view> core_modules);

    const std::vector<Module>& modules() const noexcept { return modules_; }
    const std::vector<std::string>& core_default_set() const noexcept { return core_default_set_; }
    // Every permission, by identifier.
    const std::map<std::string, Permission, std::less<>>& permissions() const noexcept {
        return permissions_;
    }

    const Module* find_module(std::string_view name) const noexcept;
    const Permission* find_permission(std::string_view identifier) const noexcept;

    // The permissions that `identifier` stands for: a single permission, or the members of a
    // module's default set or of the core set. nullopt when the name is unknown.
    std::optional<std::vector<const Permission*>> resolve(std::string_view identifier) const;

  private:
    std::vector<Module> modules_;
    std::vector<std::string> core_default_set_;
    std::map<std::string, Permission, std::less<>> permissions_;
};

// The shell's own catalogue: the ten page-callable modules path, event, window, webview, app,
// image, resources, menu, tray and log, with 164 operations. The first nine form the core set;
// the log sink's module does not. The data is constant; an error means a defect in it.
os::Result<Catalogue> shell_catalogue();

// Where a call comes from: a page served from the application-local origin, or a remote page.
struct AppLocal {
    friend bool operator==(const AppLocal&, const AppLocal&) = default;
};
struct Remote {
    std::string url;  // the calling page's URL
};
using CallOrigin = std::variant<AppLocal, Remote>;

// The origins a rule covers: application-local pages, or remote pages whose URL matches.
struct RemoteUrls {
    GlobPattern url;
};
using RuleOrigin = std::variant<AppLocal, RemoteUrls>;

// Values a module may use to narrow a granted operation further (paths, URLs). The check itself
// does not look at them; it hands them to the module with the call.
struct Scope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// One grant, or one entry of the deny list, for one operation: which pages in which windows or
// webviews it covers.
struct AccessRule {
    RuleOrigin origin;
    std::vector<GlobPattern> windows;   // window label patterns
    std::vector<GlobPattern> webviews;  // webview label patterns
    std::optional<Scope> scope;

    // The origin kind matches the call's, and a window pattern matches the window's label or a
    // webview pattern matches the webview's label.
    bool covers(const CallOrigin& origin, std::string_view window_label,
                std::string_view webview_label) const noexcept;
};
using Grant = AccessRule;

// Operation name → the rules for that operation.
using RuleMap = std::map<std::string, std::vector<AccessRule>, std::less<>>;

// The permission tables consulted on every call from a page. Built once at start-up and only
// read afterwards, so any thread may check against them without a lock. Empty tables know no
// module and refuse every call.
struct PermissionTables {
    Catalogue catalogue;
    RuleMap grants;
    RuleMap denies;
};

// A capability: a set of permissions given to pages of the listed origins in the listed windows
// or webviews. Plain data; resolved by resolve_capabilities.
struct Capability {
    std::string identifier;
    std::string description;
    bool app_local = true;                 // covers pages of the application-local origin
    std::vector<std::string> remote_urls;  // URL patterns of remote pages it covers
    std::vector<std::string> windows;      // window label patterns
    std::vector<std::string> webviews;     // webview label patterns
    std::vector<std::string> permissions;  // permission or set identifiers of the catalogue
};

// Resolves `capabilities` against `catalogue`: every allow-permission they name becomes one
// grant for its operation per origin a capability covers, every deny-permission one deny entry.
// An operation named twice by one capability is granted once. Fails on an unknown permission
// name, a pattern that does not compile, or a capability that covers no origin or no label.
os::Result<PermissionTables> resolve_capabilities(Catalogue catalogue,
                                                  std::span<const Capability> capabilities);

// The outcome of the permission check for one call. The grants point into the tables checked
// against and live as long as they do.
struct CheckResult {
    bool allowed = false;
    std::vector<const AccessRule*> grants;  // the matching grants; empty when refused
};

// The permission check for one call from a page: refused when a deny entry covers the call,
// otherwise allowed with every grant that covers it, refused when none does.
CheckResult check_permission(const PermissionTables& tables, std::string_view operation,
                             std::string_view window_label, std::string_view webview_label,
                             const CallOrigin& origin);

// "Command <operation> not allowed by ACL": the error of a refused call.
std::string not_allowed_message(std::string_view operation);
// "Command <operation> not found": the error of a call that nothing handles.
std::string not_found_message(std::string_view operation);

// What the script bridge does with one call.
enum class CallVerdict {
    Dispatch,    // hand the call to its module with the matching grants
    NotFound,    // fail with not_found_message
    NotAllowed,  // fail with not_allowed_message
};
struct CallDecision {
    CallVerdict verdict = CallVerdict::NotFound;
    std::vector<const AccessRule*> grants;  // set when dispatched
    std::string error;                      // the page's error message, empty when dispatched
};

// The bridge's decision for one call. A name outside the catalogue's modules (the application's
// own operations; it defines none) is not found. Any other name goes through the permission
// check: refused calls are not allowed, granted calls are dispatched when `handled` says the
// shell implements the operation and are not found otherwise.
CallDecision decide_call(const PermissionTables& tables, std::string_view operation,
                         std::string_view window_label, std::string_view webview_label,
                         const CallOrigin& origin, bool handled);

}  // namespace webshell
