// Resolution of capabilities into the permission tables, done once at start-up.

#include <set>
#include <utility>

#include "webshell/acl/acl.hpp"

namespace webshell {
namespace {

os::Error capability_error(const Capability& capability, std::string_view what) {
    std::string message = "capability \"";
    message.append(capability.identifier).append("\": ").append(what);
    return os::Failure{std::move(message)};
}

os::Result<std::vector<GlobPattern>> compile_labels(const Capability& capability,
                                                    const std::vector<std::string>& texts) {
    std::vector<GlobPattern> patterns;
    patterns.reserve(texts.size());
    for (const std::string& text : texts) {
        auto pattern = GlobPattern::compile_label(text);
        if (!pattern) return capability_error(capability, pattern.error().text);
        patterns.push_back(std::move(pattern).value());
    }
    return patterns;
}

// The rules every operation named by `capability` gets: one per origin it covers, each with the
// capability's label patterns.
os::Result<std::vector<AccessRule>> rules_of(const Capability& capability) {
    auto windows = compile_labels(capability, capability.windows);
    if (!windows) return windows.error();
    auto webviews = compile_labels(capability, capability.webviews);
    if (!webviews) return webviews.error();
    // A capability that covers nothing is a mistake in the configuration, not a way to say
    // "nothing": say so instead of granting nothing silently.
    if (windows.value().empty() && webviews.value().empty()) {
        return capability_error(capability, "names no window or webview label");
    }
    if (!capability.app_local && capability.remote_urls.empty()) {
        return capability_error(capability, "covers no origin");
    }

    std::vector<AccessRule> rules;
    if (capability.app_local) {
        rules.push_back(AccessRule{AppLocal{}, windows.value(), webviews.value(), std::nullopt});
    }
    for (const std::string& text : capability.remote_urls) {
        auto url = GlobPattern::compile_url(text);
        if (!url) return capability_error(capability, url.error().text);
        rules.push_back(AccessRule{RemoteUrls{std::move(url).value()}, windows.value(),
                                   webviews.value(), std::nullopt});
    }
    return rules;
}

void add_rules(RuleMap& map, const std::set<std::string>& operations,
               const std::vector<AccessRule>& rules) {
    for (const std::string& operation : operations) {
        auto& entry = map[operation];
        entry.insert(entry.end(), rules.begin(), rules.end());
    }
}

}  // namespace

os::Result<PermissionTables> resolve_capabilities(Catalogue catalogue,
                                                  std::span<const Capability> capabilities) {
    PermissionTables tables;
    for (const Capability& capability : capabilities) {
        auto rules = rules_of(capability);
        if (!rules) return rules.error();

        // Sets overlap (a module's default set and "core:default", or a set and one of its
        // members); an operation named twice is still granted once.
        std::set<std::string> allowed;
        std::set<std::string> denied;
        for (const std::string& identifier : capability.permissions) {
            const auto permissions = catalogue.resolve(identifier);
            if (!permissions) {
                return capability_error(capability, "unknown permission \"" + identifier + "\"");
            }
            for (const Permission* permission : *permissions) {
                (permission->allow ? allowed : denied).insert(permission->operation);
            }
        }
        add_rules(tables.grants, allowed, rules.value());
        add_rules(tables.denies, denied, rules.value());
    }
    tables.catalogue = std::move(catalogue);
    return tables;
}

}  // namespace webshell
