#pragma once

#include <span>
#include <string>
#include <vector>

namespace webshell::win32 {

enum class MenuEntryKind { command, separator, submenu };

// One item of the engine's context menu, as far as the filter needs it: its unlocalised name
// (WebView2's lower-camel-case names: "copy", "saveAs"...) and its kind (check boxes and radio
// items count as commands).
struct MenuEntry {
    std::string name;
    MenuEntryKind kind = MenuEntryKind::command;
};

// Which items of a context menu stay, one flag per item: only those that edit or copy (cut,
// copy, paste, paste as plain text, select all, spelling suggestions, copying a link, an image or
// an image's address). Every item that downloads, saves, prints, shares, opens a window,
// navigates, reloads or opens the inspector goes (they would go around the navigation filter
// and the download refusal), and so does every submenu, whatever it holds. Separators left at an
// end or doubled go too. A menu with no flag set is not shown at all.
std::vector<bool> kept_menu_items(std::span<const MenuEntry> items);

}  // namespace webshell::win32
