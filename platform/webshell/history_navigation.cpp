// The rules of the navigation judgement that concern the shell's own pages, the same for every
// engine.

#include <string>
#include <string_view>

#include "webshell/app_origin.hpp"
#include "webshell/app_state.hpp"
#include "webshell/engine.hpp"

namespace webshell {

bool engine::navigation_allowed(WindowState& window, std::string_view url, NavigationKind kind,
                                std::string_view from) {
    const std::string& app_scheme = window.app->config->page_names.app_scheme;
    if (window.page.take_shell_navigation(url)) {
        return navigation_allowed(window, url);
    }
    // The loading page and the shell's other pages are shown by the shell alone: a page elsewhere
    // that sent the window there would leave the user on a page nobody moves on from. As going
    // back from the first entry in a browser, the step does nothing.
    if (is_shell_page(app_scheme, url) &&
        (kind != NavigationKind::other || !is_shell_page(app_scheme, from))) {
        return false;
    }
    return navigation_allowed(window, url);
}

}  // namespace webshell
