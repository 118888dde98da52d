#include "context_menu_gtk.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace webshell::gtk {

namespace {

constexpr std::array KEPT_ACTIONS = {
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD,
};

bool kept(WebKitContextMenuItem* item) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    return std::find(KEPT_ACTIONS.begin(), KEPT_ACTIONS.end(), action) != KEPT_ACTIONS.end();
}

bool is_separator(WebKitContextMenuItem* item) {
    return webkit_context_menu_item_is_separator(item) != FALSE;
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
    std::vector<WebKitContextMenuItem*> doomed;
    bool after_item = false;  // whether the last item kept so far is not a separator
    WebKitContextMenuItem* pending_separator = nullptr;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (is_separator(item)) {
            if (!after_item || pending_separator != nullptr) {
                doomed.push_back(item);  // leading or doubled
            } else {
                pending_separator = item;
            }
            continue;
        }
        if (!kept(item)) {
            doomed.push_back(item);
            continue;
        }
        pending_separator = nullptr;
        after_item = true;
    }
    if (pending_separator != nullptr) {
        doomed.push_back(pending_separator);  // trailing
    }
    for (WebKitContextMenuItem* item : doomed) {
        webkit_context_menu_remove(menu, item);
    }
}

void limit_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace webshell::gtk
