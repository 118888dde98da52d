#include "context_menu_filter.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace webshell::win32 {

namespace {

constexpr std::array<std::string_view, 9> KEPT_NAMES = {
    "cut",
    "copy",
    "paste",
    "pasteAndMatchStyle",
    "selectAll",
    "spellCheck",
    "copyLinkLocation",
    "copyImage",
    "copyImageLocation",
};

bool kept_name(std::string_view name) {
    return std::find(KEPT_NAMES.begin(), KEPT_NAMES.end(), name) != KEPT_NAMES.end();
}

}  // namespace

std::vector<bool> kept_menu_items(std::span<const MenuEntry> items) {
    std::vector<bool> kept(items.size(), false);
    bool after_item = false;  // whether the last item kept so far is not a separator
    // The separator waiting for the next kept item; none while it equals items.size().
    const std::size_t none = items.size();
    std::size_t pending_separator = none;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == MenuEntryKind::separator) {
            // Kept only between two kept items: the first of a run waits for the next item.
            if (after_item && pending_separator == none) {
                pending_separator = i;
            }
            continue;
        }
        if (items[i].kind == MenuEntryKind::submenu || !kept_name(items[i].name)) {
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

}  // namespace webshell::win32
