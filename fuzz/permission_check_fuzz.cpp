// The permission check of page calls on arbitrary operation names, labels and origins, against
// the main window's tables as the configuration record carries them.
//
// Input: four lines and the rest. Line 1 is the calling window's label, line 2 the calling
// webview's label, line 3 the calling page's origin (empty: the application-local origin; any
// other text: a remote page with that URL), line 4 says whether the shell handles the operation
// ("1") or not; everything after the fourth line feed is the operation's name, line feeds
// included. Missing lines are empty.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "config/permissions.hpp"
#include "fuzz_check.hpp"
#include "webshell/acl/acl.hpp"

namespace {

using corvessa::fuzz::require;
using webshell::CallVerdict;

constexpr std::string_view MAIN_WINDOW = "main";
constexpr std::size_t GRANTED_COUNT = 92;

// The shell's page-callable modules: the nine of the main window's capability and the log sink's.
bool known_module(std::string_view name) {
    constexpr std::string_view MODULES[] = {"path",  "event",     "window", "webview", "app",
                                            "image", "resources", "menu",   "tray",    "log"};
    for (std::string_view module : MODULES) {
        if (module == name) return true;
    }
    return false;
}

struct World {
    webshell::PermissionTables tables;
    // The operations granted to the main window's page: every member of the nine core modules'
    // default sets, read from the catalogue rather than from the grant list under test.
    std::set<std::string, std::less<>> granted;
};

const World& world() {
    static const World instance = [] {
        World made{corvessa::build_permission_tables(), {}};
        for (const std::string& identifier : made.tables.catalogue.core_default_set()) {
            const webshell::Permission* permission =
                made.tables.catalogue.find_permission(identifier);
            require(permission != nullptr && permission->allow,
                    "the core set holds allow-permissions of the catalogue", identifier);
            made.granted.insert(permission->operation);
        }
        require(made.granted.size() == GRANTED_COUNT, "92 operations are granted");
        for (const std::string& operation : made.granted) {
            require(operation.rfind("log.", 0) != 0, "the log sink's module is not granted",
                    operation);
        }
        return made;
    }();
    return instance;
}

// The next line of `input`, without its line feed; the input moves past it.
std::string_view next_line(std::string_view& input) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view window_label = next_line(input);
    const std::string_view webview_label = next_line(input);
    const std::string_view origin_line = next_line(input);
    const bool handled = next_line(input) == "1";
    const std::string_view operation = input;

    const webshell::CallOrigin origin =
        origin_line.empty() ? webshell::CallOrigin{webshell::AppLocal{}}
                            : webshell::CallOrigin{webshell::Remote{std::string(origin_line)}};
    const bool app_local = std::holds_alternative<webshell::AppLocal>(origin);
    const World& w = world();

    const webshell::CheckResult check =
        webshell::check_permission(w.tables, operation, window_label, webview_label, origin);
    require(check.allowed == !check.grants.empty(), "allowed exactly when a grant matched",
            operation);
    if (check.allowed) {
        require(app_local, "a remote origin is never allowed", origin_line);
        require(window_label == MAIN_WINDOW, "only the window labelled main is allowed",
                window_label);
        require(w.granted.count(operation) == 1, "only the 92 granted operations are allowed",
                operation);
        const auto rules = w.tables.grants.find(operation);
        require(rules != w.tables.grants.end(), "a matching grant is one of the operation's");
        for (const webshell::AccessRule* grant : check.grants) {
            require(grant >= rules->second.data() &&
                        grant < rules->second.data() + rules->second.size(),
                    "a matching grant points into the operation's grants", operation);
        }
    } else {
        require(!(app_local && window_label == MAIN_WINDOW && w.granted.count(operation) == 1),
                "a granted operation on the main window's own page is allowed", operation);
    }

    const auto dot = operation.find('.');
    const bool module_known =
        dot != std::string_view::npos && known_module(operation.substr(0, dot));
    const std::string name(operation);
    const webshell::CallDecision decision =
        webshell::decide_call(w.tables, operation, window_label, webview_label, origin, handled);
    if (!module_known) {
        require(decision.verdict == CallVerdict::NotFound,
                "a name outside the shell's modules is not found", operation);
    } else if (!check.allowed) {
        require(decision.verdict == CallVerdict::NotAllowed, "a refused call is not allowed",
                operation);
    } else if (!handled) {
        require(decision.verdict == CallVerdict::NotFound,
                "a granted call that nothing handles is not found", operation);
    } else {
        require(decision.verdict == CallVerdict::Dispatch, "a granted, handled call is dispatched",
                operation);
    }

    switch (decision.verdict) {
        case CallVerdict::NotAllowed:
            require(decision.error == "Command " + name + " not allowed by ACL",
                    "the refusal message", operation);
            require(decision.grants.empty(), "a refused call carries no grant", operation);
            break;
        case CallVerdict::NotFound:
            require(decision.error == "Command " + name + " not found", "the not-found message",
                    operation);
            require(decision.grants.empty(), "a call not found carries no grant", operation);
            break;
        case CallVerdict::Dispatch:
            require(decision.error.empty(), "a dispatched call has no error", operation);
            require(decision.grants == check.grants, "a dispatched call carries its grants",
                    operation);
            break;
    }
    return 0;
}
