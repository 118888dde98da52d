// The history rule of the navigation judgement, the same for every engine.

#include <string>
#include <string_view>
#include <variant>

#include "webshell/app_origin.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"

namespace webshell {

bool engine::navigation_allowed(const WindowState& window, std::string_view url,
                                NavigationKind kind) {
    // The loading page and the shell's other pages are shown by the shell alone: going back to
    // one would leave the user on a page nobody moves on from. As going back from the first
    // entry in a browser, the step does nothing.
    if (kind == NavigationKind::back_forward &&
        std::holds_alternative<AppLocal>(
            origin_of_page(window.app->config->page_names.app_scheme, url))) {
        return false;
    }
    return navigation_allowed(window, url);
}

}  // namespace webshell
