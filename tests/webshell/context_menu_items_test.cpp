// Which items of a context menu stay, by their roles, the same on every engine: those that edit
// or copy, with one separator between two of them. Each engine's mapping of its own items is
// tested with the engine (context_menu_test.cpp, tests/windows/context_menu_win32_test.cpp).

#include "webshell/context_menu_items.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace webshell {
namespace {

using Role = MenuItemRole;

// The flags for a menu, as a list of the roles kept.
std::vector<Role> kept_roles(const std::vector<Role>& menu) {
    const std::vector<bool> kept = kept_menu_items(menu);
    EXPECT_EQ(kept.size(), menu.size());
    std::vector<Role> roles;
    for (std::size_t i = 0; i < menu.size() && i < kept.size(); ++i) {
        if (kept[i]) {
            roles.push_back(menu[i]);
        }
    }
    return roles;
}

TEST(ContextMenuItems, KeepsTheRolesThatEditOrCopyAndNothingElse) {
    struct Case {
        Role role;
        bool kept;
    };
    const Case cases[] = {
        {Role::cut, true},
        {Role::copy, true},
        {Role::paste, true},
        {Role::paste_as_plain_text, true},
        {Role::delete_selection, true},
        {Role::select_all, true},
        {Role::spelling_suggestion, true},
        {Role::ignore_spelling, true},
        {Role::ignore_grammar, true},
        {Role::copy_link, true},
        {Role::copy_image, true},
        {Role::copy_image_address, true},
        {Role::copy_media_link, true},
        {Role::submenu, false},
        {Role::other, false},
        {Role::separator, false},  // alone, it has no item on either side
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept_roles({c.role}), c.kept ? std::vector<Role>{c.role} : std::vector<Role>{})
            << static_cast<int>(c.role);
    }
}

TEST(ContextMenuItems, KeepsASeparatorOnlyBetweenKeptItems) {
    constexpr Role SEP = Role::separator;
    struct Case {
        const char* what;
        std::vector<Role> menu;
        std::vector<Role> kept;
    };
    const Case cases[] = {
        {"separators at the ends and doubled",
         {SEP, Role::copy, SEP, SEP, Role::other, SEP, Role::paste, SEP},
         {Role::copy, SEP, Role::paste}},
        {"leading separators", {SEP, Role::other, SEP, Role::copy}, {Role::copy}},
        {"a run around removed items",
         {Role::spelling_suggestion, SEP, Role::ignore_spelling, Role::other, SEP, SEP, Role::other,
          SEP, Role::copy, SEP},
         {Role::spelling_suggestion, SEP, Role::ignore_spelling, SEP, Role::copy}},
        {"a submenu goes whatever it holds", {Role::submenu, Role::paste}, {Role::paste}},
        {"nothing kept: no separator either", {Role::other, SEP, Role::submenu, SEP}, {}},
        {"empty menu", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept_roles(c.menu), c.kept) << c.what;
    }
}

}  // namespace
}  // namespace webshell
