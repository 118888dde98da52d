#include "context_menu_gtk.hpp"

#include <array>
#include <utility>
#include <vector>

#include "webshell/context_menu_items.hpp"

namespace webshell::gtk {

namespace {

constexpr std::array<std::pair<WebKitContextMenuAction, MenuItemRole>, 15> ACTION_ROLES = {{
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, MenuItemRole::copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, MenuItemRole::cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MenuItemRole::paste},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, MenuItemRole::paste_as_plain_text},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MenuItemRole::delete_selection},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MenuItemRole::select_all},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, MenuItemRole::spelling_suggestion},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, MenuItemRole::spelling_suggestion},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, MenuItemRole::ignore_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, MenuItemRole::ignore_grammar},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, MenuItemRole::copy_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, MenuItemRole::copy_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, MenuItemRole::copy_image_address},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, MenuItemRole::copy_media_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, MenuItemRole::copy_media_link},
}};

// Separators and submenus by what they are, every other item by its stock action.
MenuItemRole role_of(WebKitContextMenuItem* item) {
    if (webkit_context_menu_item_is_separator(item) != FALSE) {
        return MenuItemRole::separator;
    }
    if (webkit_context_menu_item_get_submenu(item) != nullptr) {
        return MenuItemRole::submenu;
    }
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    for (const auto& [known, role] : ACTION_ROLES) {
        if (action == known) {
            return role;
        }
    }
    return MenuItemRole::other;
}

gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* /*hit*/, gpointer /*data*/) {
    filter_context_menu(menu);
    // TRUE: handled, nothing is shown.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

void filter_context_menu(WebKitContextMenu* menu) {
    // Removing while walking the list would invalidate it: collect first.
    std::vector<WebKitContextMenuItem*> items;
    std::vector<MenuItemRole> roles;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        items.push_back(item);
        roles.push_back(role_of(item));
    }
    const std::vector<bool> kept = kept_menu_items(roles);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!kept[i]) {
            webkit_context_menu_remove(menu, items[i]);
        }
    }
}

void limit_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace webshell::gtk
