// Which items of the Windows engine's context menu stay: its items by their WebView2 names mapped
// to their roles, then the rule every engine follows (tests/webshell/context_menu_items_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webshell/context_menu_items.hpp"
#include "webshell/win32/context_menu_win32.hpp"

namespace webshell::win32 {
namespace {

// Used only as the default kind of MenuEntry, so that the tables can leave it out for ordinary
// items.
constexpr auto CMD = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
constexpr auto SEP = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
constexpr auto SUB = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU;

// One item as the runtime offers it.
struct MenuEntry {
    std::string name;
    // This stays the last member with a default: {"cut"} then sets the name alone and becomes a
    // command, while {"share", SUB} sets both.
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = CMD;
};

// The names of the items kept, a separator as "-".
std::vector<std::string> kept_names(const std::vector<MenuEntry>& menu) {
    // One role is added per entry in menu order, so that flag i of the result speaks of menu[i].
    // Skipping an entry here would shift every later flag onto the wrong item.
    std::vector<MenuItemRole> roles;
    for (const MenuEntry& entry : menu) {
        roles.push_back(menu_item_role(entry.name, entry.kind));
    }
    // The filter sees roles only. The names serve to find the role before this call and to make
    // the result readable after it.
    const std::vector<bool> kept = kept_menu_items(roles);
    EXPECT_EQ(kept.size(), menu.size());
    std::vector<std::string> names;
    // The size check above does not stop the function, so both bounds are needed to keep the
    // indexing within the shorter vector.
    for (std::size_t i = 0; i < menu.size() && i < kept.size(); ++i) {
        if (kept[i]) {
            // The kind is tested and not the name, since a separator may carry a name of its own.
            names.push_back(menu[i].kind == SEP ? "-" : menu[i].name);
        }
    }
    return names;
}

TEST(ContextMenuWin32, MapsTheRuntimesNamesToRoles) {
    struct Case {
        MenuEntry entry;
        MenuItemRole role;
    };
    // The kind is decided before the name: "copy" as a command is the copy role, but with SEP it
    // is a separator and with SUB a submenu. A command whose name has no role of its own, such as
    // "print", becomes other.
    const Case cases[] = {
        {{"cut"}, MenuItemRole::cut},
        {{"copy"}, MenuItemRole::copy},
        {{"paste"}, MenuItemRole::paste},
        {{"pasteAndMatchStyle"}, MenuItemRole::paste_as_plain_text},
        {{"selectAll"}, MenuItemRole::select_all},
        {{"spellCheck"}, MenuItemRole::spelling_suggestion},
        {{"copyLinkLocation"}, MenuItemRole::copy_link},
        {{"copyImage"}, MenuItemRole::copy_image},
        {{"copyImageLocation"}, MenuItemRole::copy_image_address},
        {{"saveAs"}, MenuItemRole::other},
        {{"print"}, MenuItemRole::other},
        {{"inspectElement"}, MenuItemRole::other},
        {{"emoji"}, MenuItemRole::other},
        // Separators and submenus by their kind, whatever their name.
        {{"", SEP}, MenuItemRole::separator},
        {{"copy", SEP}, MenuItemRole::separator},
        {{"share", SUB}, MenuItemRole::submenu},
        {{"copy", SUB}, MenuItemRole::submenu},
    };
    for (const auto& c : cases) {
        // The mapping is called here without the filter, so a failure points to a name or kind
        // mapped wrongly. The next test runs both steps together.
        EXPECT_EQ(menu_item_role(c.entry.name, c.entry.kind), c.role) << c.entry.name;
    }
}

TEST(ContextMenuWin32, KeepsOnlyItemsThatEditOrCopy) {
    struct Case {
        const char* what;
        std::vector<MenuEntry> menu;
        // An empty list means that the whole menu goes, its separators included.
        std::vector<std::string> kept;
    };
    // In the row "link and image", the first separator stays because "copyLinkLocation" is kept
    // before it and "copyImage" after it. The second goes, since neither "createQrCode" nor the
    // submenu "share" is kept after it.
    const Case cases[] = {
        {"editable field",
         {{"undo"},
          {"redo"},
          {"", SEP},
          {"cut"},
          {"copy"},
          {"paste"},
          {"pasteAndMatchStyle"},
          {"", SEP},
          {"selectAll"},
          {"", SEP},
          {"emoji"},
          {"writingDirection", SUB},
          {"", SEP},
          {"inspectElement"}},
         {"cut", "copy", "paste", "pasteAndMatchStyle", "-", "selectAll"}},
        {"link and image",
         {{"openLinkInNewWindow"},
          {"saveLinkAs"},
          {"copyLinkLocation"},
          {"", SEP},
          {"openImageInNewWindow"},
          {"saveImageAs"},
          {"copyImage"},
          {"copyImageLocation"},
          {"", SEP},
          {"createQrCode"},
          {"share", SUB}},
         {"copyLinkLocation", "-", "copyImage", "copyImageLocation"}},
        {"misspelt word",
         {{"spellCheck"}, {"spellCheck"}, {"", SEP}, {"cut"}, {"copy"}, {"paste"}},
         {"spellCheck", "spellCheck", "-", "cut", "copy", "paste"}},
        {"page background: nothing left",
         {{"back"},
          {"forward"},
          {"reload"},
          {"", SEP},
          {"saveAs"},
          {"print"},
          {"", SEP},
          {"inspectElement"},
          {"other"},
          {"custom"},
          {"extension"}},
         {}},
        {"a submenu goes whatever its name", {{"copy", SUB}, {"paste"}}, {"paste"}},
        {"names are exact", {{"Copy"}, {"copy "}, {"copyLink"}, {""}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept_names(c.menu), c.kept) << c.what;
    }
}

}  // namespace
}  // namespace webshell::win32
