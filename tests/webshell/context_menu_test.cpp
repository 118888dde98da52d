// The web view's context menu keeps only the items that edit or copy.

#include "webshell/gtk/context_menu_gtk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webshell/gtk/gobject_ptr.hpp"

namespace webshell::gtk {
namespace {

// Stands for a separator in the tables below.
constexpr auto SEPARATOR = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
using Actions = std::vector<WebKitContextMenuAction>;

// Builds a real WebKit menu from a table row, keeping the order. The pointer adopts the reference
// that the constructor returns, so the menu is released when the caller's pointer goes. The items
// need no release here, as the menu takes them over when they are appended.
GObjectPtr<WebKitContextMenu> make_menu(const Actions& actions) {
    auto menu = adopt(webkit_context_menu_new());
    for (const auto action : actions) {
        // A separator has its own constructor. The no-action value only marks its place in the
        // table and must not be passed on as a stock action.
        webkit_context_menu_append(menu.get(),
                                   action == SEPARATOR
                                       ? webkit_context_menu_item_new_separator()
                                       : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

// The reverse of make_menu: it turns the menu back into the notation of the tables, so a filtered
// menu can be compared with the expected row directly, order included. The list belongs to the
// menu and must not be freed here.
Actions actions_of(WebKitContextMenu* menu) {
    Actions actions;
    for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        actions.push_back(webkit_context_menu_item_is_separator(item) != FALSE
                              ? SEPARATOR
                              : webkit_context_menu_item_get_stock_action(item));
    }
    return actions;
}

// One menu before and after filtering. The kept row is compared as a sequence, so it pins the
// order of the items and the exact number of separators.
struct Case {
    const char* name;
    Actions offered;  // as the engine builds the menu
    Actions kept;
};

// Besides the choice of items, the rows pin what happens to separators. In the misspelled word
// row, removing "learn spelling" and "open link" leaves three separators in a run before "copy";
// one of them stays, and the one after "copy" goes. In the text field row, the second separator
// goes because the emoji item after it does.
TEST(ContextMenu, KeepsOnlyItemsThatEditOrCopy) {
    // Unlike gtk_init, this reports a missing display instead of ending the process. The assertion
    // stops the test there, before any WebKit object is made without GTK set up.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const Case cases[] = {
        {"link",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD}},
        {"image",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, SEPARATOR,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD}},
        {"page",
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
          WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, SEPARATOR,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW},
         {}},
        {"media",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, SEPARATOR,
          WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD}},
        {"text field",
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
          WEBKIT_CONTEXT_MENU_ACTION_DELETE, SEPARATOR, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
          SEPARATOR, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI},
         {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
          WEBKIT_CONTEXT_MENU_ACTION_DELETE, SEPARATOR, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
        {"misspelled word",
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, SEPARATOR,
          WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
          SEPARATOR, SEPARATOR, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, SEPARATOR,
          WEBKIT_CONTEXT_MENU_ACTION_COPY, SEPARATOR},
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, SEPARATOR,
          WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, SEPARATOR, WEBKIT_CONTEXT_MENU_ACTION_COPY}},
        {"leading separators",
         {SEPARATOR, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, SEPARATOR, WEBKIT_CONTEXT_MENU_ACTION_COPY},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
    };
    for (const Case& c : cases) {
        const auto menu = make_menu(c.offered);
        // Changes the menu in place, so the same object is read back afterwards. Each row gets a
        // new menu, and nothing carries over.
        filter_context_menu(menu.get());
        EXPECT_EQ(actions_of(menu.get()), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace webshell::gtk
