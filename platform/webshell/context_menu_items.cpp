#include "webshell/context_menu_items.hpp"

namespace webshell {

namespace {

// Every role is named, so that a new one cannot be kept by default.
bool kept_role(MenuItemRole role) {
    switch (role) {
        case MenuItemRole::cut:
        case MenuItemRole::copy:
        case MenuItemRole::paste:
        case MenuItemRole::paste_as_plain_text:
        case MenuItemRole::delete_selection:
        case MenuItemRole::select_all:
        case MenuItemRole::spelling_suggestion:
        case MenuItemRole::ignore_spelling:
        case MenuItemRole::ignore_grammar:
        case MenuItemRole::copy_link:
        case MenuItemRole::copy_image:
        case MenuItemRole::copy_image_address:
        case MenuItemRole::copy_media_link:
            return true;
        case MenuItemRole::separator:
        case MenuItemRole::submenu:
        case MenuItemRole::other:
            return false;
    }
    return false;
}

}  // namespace

std::vector<bool> kept_menu_items(std::span<const MenuItemRole> items) {
    std::vector<bool> kept(items.size(), false);
    bool after_item = false;  // whether the last item kept so far is not a separator
    // The separator waiting for the next kept item; none while it equals items.size().
    const std::size_t none = items.size();
    std::size_t pending_separator = none;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == MenuItemRole::separator) {
            // Kept only between two kept items: the first of a run waits for the next item.
            if (after_item && pending_separator == none) {
                pending_separator = i;
            }
            continue;
        }
        if (!kept_role(items[i])) {
            continue;
        }
        if (pending_separator != none) {
            kept[pending_separator] = true;
            pending_separator = none;
        }
        kept[i] = true;
        after_item = true;
    }
    return kept;
}

}  // namespace webshell
