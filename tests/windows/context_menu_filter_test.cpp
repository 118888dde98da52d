// Which items of the Windows engine's context menu stay: those that edit or copy, with the
// separators between them, as on the other engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webshell/win32/context_menu_filter.hpp"

namespace webshell::win32 {
namespace {

// An entry written as a name alone, such as {"cut"}, takes the kind MenuEntry has when none is
// given, so the tables below name a kind only for separators and submenus.
constexpr auto SEP = MenuEntryKind::separator;
constexpr auto SUB = MenuEntryKind::submenu;

// The names of the items kept, a separator as "-".
std::vector<std::string> kept_names(const std::vector<MenuEntry>& menu) {
    // The answer is one flag per entry, matched by position and not by name, so the two
    // "spellCheck" entries of one menu are kept or dropped separately.
    const std::vector<bool> kept = kept_menu_items(menu);
    // A wrong size is reported without leaving the function: gtest's ASSERT macros need a void
    // return type. The loop therefore stops at the shorter of the two vectors.
    EXPECT_EQ(kept.size(), menu.size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < menu.size() && i < kept.size(); ++i) {
        if (kept[i]) {
            names.push_back(menu[i].kind == SEP ? "-" : menu[i].name);
        }
    }
    return names;
}

TEST(ContextMenuFilter, KeepsOnlyItemsThatEditOrCopy) {
    struct Case {
        const char* what;
        std::vector<MenuEntry> menu;
        std::vector<std::string> kept;
    };
    // In the row with doubled separators, five separators come down to one: the first has nothing
    // kept before it, the last nothing kept after it, and with "print" gone the three between
    // "copy" and "paste" form a single run.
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
        {"separators at the ends and doubled",
         {{"", SEP}, {"copy"}, {"", SEP}, {"", SEP}, {"print"}, {"", SEP}, {"paste"}, {"", SEP}},
         {"copy", "-", "paste"}},
        {"a submenu goes whatever its name", {{"copy", SUB}, {"paste"}}, {"paste"}},
        {"names are exact", {{"Copy"}, {"copy "}, {"copyLink"}, {""}}, {}},
        {"empty menu", {}, {}},
    };
    for (const auto& c : cases) {
        // Comparing whole lists checks the order and the place of each "-" too. A failing row is
        // named by its text and the remaining rows still run.
        EXPECT_EQ(kept_names(c.menu), c.kept) << c.what;
    }
}

}  // namespace
}  // namespace webshell::win32
