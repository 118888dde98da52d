/*
 * Builds the catalogue of modules and permissions, and decides from it and the rule tables what
 * becomes of a page's call. Catalogue::make checks its input and fills the permission map that
 * find_permission and resolve later read. For a call, decide_call first looks up the module, then
 * has check_permission go through the deny entries and the grants, each tested by
 * AccessRule::covers. Lookups and decisions return pointers into the catalogue or the tables, so
 * these must outlive the results and stay unchanged meanwhile.
 */
#include "webshell/acl/acl.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace webshell {
namespace {

os::Error catalogue_error(std::string message) {
    return os::Failure{std::move(message)};
}

// Since '.', ':' and '-' are refused, names joined with these separators can be split again
// without ambiguity. Digits and underscores may stand anywhere, even first.
bool is_snake_case(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [label](const GlobPattern& pattern) { return pattern.matches(label); });
}

// The module part of "<module>:<rest>" and the rest, or nullopt without a ':'.
std::optional<std::pair<std::string_view, std::string_view>> split_identifier(
    std::string_view identifier) {
    // Only the first colon splits: "a:b:c" gives "a" and "b:c". Both views point into the caller's
    // text.
    const auto colon = identifier.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{identifier.substr(0, colon), identifier.substr(colon + 1)};
}

}  // namespace

std::string operation_name(std::string_view module, std::string_view operation) {
    std::string name(module);
    name += OPERATION_SEPARATOR;
    name += operation;
    return name;
}

std::string permission_identifier(std::string_view module, std::string_view operation, bool allow) {
    std::string identifier(module);
    // The hyphen keeps a permission from ever being spelled like a set: an operation called
    // "default" yields "window:allow-default", not "window:default".
    identifier += allow ? ":allow-" : ":deny-";
    identifier += operation;
    return identifier;
}

std::optional<std::string_view> module_of(std::string_view operation_name) {
    // The view returned points into the argument. A name that starts with the separator gives an
    // empty module part, which no catalogue module can have.
    const auto separator = operation_name.find(OPERATION_SEPARATOR);
    if (separator == std::string_view::npos) return std::nullopt;
    return operation_name.substr(0, separator);
}

// Works on a local catalogue that is returned only when every check has passed, so a failure never
// exposes a partly filled one. Within a module, the permissions go in before the default set is
// checked, because that check looks them up.
os::Result<Catalogue> Catalogue::make(std::vector<Module> modules,
                                      std::span<const std::string_view> core_modules) {
    Catalogue catalogue;
    std::set<std::string, std::less<>> module_names;
    for (const Module& module : modules) {
        // "core" names the union set, so no module may take it.
        if (!is_snake_case(module.name) || module.name == "core") {
            return catalogue_error("invalid module name \"" + module.name + "\"");
        }
        if (!module_names.insert(module.name).second) {
            return catalogue_error("module \"" + module.name + "\" listed twice");
        }
        for (const std::string& operation : module.operations) {
            if (!is_snake_case(operation)) {
                return catalogue_error("invalid operation name \"" + operation + "\" in module \"" +
                                       module.name + "\"");
            }
            for (bool allow : {true, false}) {
                Permission permission{permission_identifier(module.name, operation, allow),
                                      operation_name(module.name, operation), allow};
                // A copy, because the permission moved into the map beside it keeps its own
                // identifier.
                std::string key = permission.identifier;
                // Module names are unique by now and contain no separators, so a clash can only
                // come from the same operation appearing twice in this module.
                if (!catalogue.permissions_.emplace(std::move(key), std::move(permission)).second) {
                    return catalogue_error("operation \"" + operation +
                                           "\" listed twice in module \"" + module.name + "\"");
                }
            }
        }
        std::set<std::string_view> seen;
        for (const std::string& member : module.default_set) {
            const auto found = catalogue.permissions_.find(member);
            const auto parts = split_identifier(member);
            // The order matters: the end test guards the dereference of `found`, and the `parts`
            // test guards the module comparison. For module "window", "window:deny-close" fails on
            // the allow flag and "menu:allow-close" on the module name.
            if (found == catalogue.permissions_.end() || !found->second.allow || !parts ||
                parts->first != module.name || !seen.insert(member).second) {
                return catalogue_error("default set of module \"" + module.name + "\" holds \"" +
                                       member +
                                       "\", which is not one of its allow-permissions or is "
                                       "listed twice");
            }
        }
    }
    // The move has to wait until the loop is done, as `module` refers into the parameter, and has
    // to precede the core loop, where find_module searches modules_.
    catalogue.modules_ = std::move(modules);

    std::set<std::string_view> core_seen;
    for (std::string_view name : core_modules) {
        const Module* module = catalogue.find_module(name);
        if (module == nullptr || !core_seen.insert(name).second) {
            return catalogue_error("core module \"" + std::string(name) +
                                   "\" is unknown or listed twice");
        }
        // Appending is enough to form the union: each default set is free of duplicates, its
        // identifiers carry their module's name, and no core module is taken twice.
        catalogue.core_default_set_.insert(catalogue.core_default_set_.end(),
                                           module->default_set.begin(), module->default_set.end());
    }
    return catalogue;
}

const Module* Catalogue::find_module(std::string_view name) const noexcept {
    const auto found = std::find_if(modules_.begin(), modules_.end(),
                                    [name](const Module& module) { return module.name == name; });
    return found == modules_.end() ? nullptr : &*found;
}

const Permission* Catalogue::find_permission(std::string_view identifier) const noexcept {
    const auto found = permissions_.find(identifier);
    return found == permissions_.end() ? nullptr : &found->second;
}

std::optional<std::vector<const Permission*>> Catalogue::resolve(
    std::string_view identifier) const {
    const std::vector<std::string>* set = nullptr;
    // The core set must be recognised before the general split, which would look for a module
    // named "core" and find none.
    if (identifier == CORE_SET) {
        set = &core_default_set_;
    } else if (const auto parts = split_identifier(identifier);
               parts && parts->second == DEFAULT_SET) {
        // An unknown module leaves `set` null and ends in nullopt, whereas a known module with an
        // empty default set resolves to an empty list.
        if (const Module* module = find_module(parts->first)) set = &module->default_set;
    } else if (const Permission* permission = find_permission(identifier)) {
        return std::vector<const Permission*>{permission};
    }
    if (set == nullptr) return std::nullopt;

    std::vector<const Permission*> members;
    members.reserve(set->size());
    // Every member was checked against the permissions when the catalogue was made.
    for (const std::string& member : *set) members.push_back(find_permission(member));
    return members;
}

bool AccessRule::covers(const CallOrigin& call_origin, std::string_view window_label,
                        std::string_view webview_label) const noexcept {
    // The kinds must agree both ways: a remote rule never covers an application-local call, nor a
    // local rule a remote one.
    if (const auto* remote_rule = std::get_if<RemoteUrls>(&origin)) {
        const auto* remote_call = std::get_if<Remote>(&call_origin);
        if (remote_call == nullptr || !remote_rule->url.matches(remote_call->url)) return false;
    } else if (!std::holds_alternative<AppLocal>(call_origin)) {
        return false;
    }
    // One matching side suffices, so a rule whose window pattern matches covers the call whatever
    // the webview's label is.
    return any_matches(windows, window_label) || any_matches(webviews, webview_label);
}

CheckResult check_permission(const PermissionTables& tables, std::string_view operation,
                             std::string_view window_label, std::string_view webview_label,
                             const CallOrigin& origin) {
    // Denies are read before any grant, so a single covering entry outweighs any number of grants.
    // The empty result returned then has `allowed` false and no grants.
    if (const auto denied = tables.denies.find(operation); denied != tables.denies.end()) {
        for (const AccessRule& rule : denied->second) {
            if (rule.covers(origin, window_label, webview_label)) return {};
        }
    }
    CheckResult result;
    if (const auto granted = tables.grants.find(operation); granted != tables.grants.end()) {
        for (const AccessRule& rule : granted->second) {
            // The loop does not stop at the first match: the module is to receive every covering
            // grant, since each may carry its own scope.
            if (rule.covers(origin, window_label, webview_label)) result.grants.push_back(&rule);
        }
    }
    result.allowed = !result.grants.empty();
    return result;
}

std::string not_allowed_message(std::string_view operation) {
    std::string message = "Command ";
    message.append(operation).append(" not allowed by ACL");
    return message;
}

std::string not_found_message(std::string_view operation) {
    std::string message = "Command ";
    message.append(operation).append(" not found");
    return message;
}

CallDecision decide_call(const PermissionTables& tables, std::string_view operation,
                         std::string_view window_label, std::string_view webview_label,
                         const CallOrigin& origin, bool handled) {
    // A name without a separator, or with an unknown module, is reported as not found before any
    // rule is consulted.
    const auto module = module_of(operation);
    if (!module || tables.catalogue.find_module(*module) == nullptr) {
        return {CallVerdict::NotFound, {}, not_found_message(operation)};
    }
    CheckResult check = check_permission(tables, operation, window_label, webview_label, origin);
    if (!check.allowed) return {CallVerdict::NotAllowed, {}, not_allowed_message(operation)};
    // Tested only after the permission check, so a page lacking the grant gets the same "not
    // allowed" answer whether or not the operation is implemented.
    if (!handled) return {CallVerdict::NotFound, {}, not_found_message(operation)};
    return {CallVerdict::Dispatch, std::move(check.grants), {}};
}

}  // namespace webshell
