#include "context_menu_win32.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "co_task_string.hpp"
#include "com_callback.hpp"
#include "later_interface_win32.hpp"
#include "platform_log_win32.hpp"

namespace webshell::win32 {

namespace {

constexpr std::array<std::pair<std::string_view, MenuItemRole>, 9> COMMAND_ROLES = {{
    {"cut", MenuItemRole::cut},
    {"copy", MenuItemRole::copy},
    {"paste", MenuItemRole::paste},
    {"pasteAndMatchStyle", MenuItemRole::paste_as_plain_text},
    {"selectAll", MenuItemRole::select_all},
    {"spellCheck", MenuItemRole::spelling_suggestion},
    {"copyLinkLocation", MenuItemRole::copy_link},
    {"copyImage", MenuItemRole::copy_image},
    {"copyImageLocation", MenuItemRole::copy_image_address},
}};

// An item that cannot be read counts as a command with no name, which goes.
MenuItemRole role_of(ICoreWebView2ContextMenuItem* item) {
    if (item == nullptr) {
        return MenuItemRole::other;
    }
    const std::string name = read_string([&](LPWSTR* text) { return item->get_Name(text); });
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    if (FAILED(item->get_Kind(&kind))) {
        kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    }
    return menu_item_role(name, kind);
}

// Removes the items that go; a menu left empty, or one that cannot be read, is not shown.
void limit_menu(ICoreWebView2ContextMenuRequestedEventArgs& args) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args.get_MenuItems(&items)) || !items || FAILED(items->get_Count(&count))) {
        args.put_Handled(TRUE);
        return;
    }
    std::vector<MenuItemRole> roles;
    roles.reserve(count);
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        roles.push_back(SUCCEEDED(items->GetValueAtIndex(i, &item)) ? role_of(item.Get())
                                                                    : MenuItemRole::other);
    }
    const std::vector<bool> kept = kept_menu_items(roles);
    bool any_kept = false;
    for (UINT32 i = count; i-- > 0;) {  // from the end, so that the indices ahead stay valid
        if (kept[i]) {
            any_kept = true;
        } else if (FAILED(items->RemoveValueAtIndex(i))) {
            any_kept = false;  // an item that should go is still there: show nothing
            break;
        }
    }
    if (!any_kept) {
        args.put_Handled(TRUE);
    }
}

}  // namespace

MenuItemRole menu_item_role(std::string_view name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
        return MenuItemRole::separator;
    }
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
        return MenuItemRole::submenu;
    }
    for (const auto& [known, role] : COMMAND_ROLES) {
        if (name == known) {
            return role;
        }
    }
    return MenuItemRole::other;
}

os::Result<void> limit_context_menu(ICoreWebView2& webview) {
    const auto webview11 = later_interface<ICoreWebView2_11>(
        webview, IID_ICoreWebView2_11, "ICoreWebView2_11", "limit the context menu");
    if (!webview11) {
        return {};
    }
    auto context_menu_requested =
        make_callback<ICoreWebView2ContextMenuRequestedEventHandler,
                      IID_ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2ContextMenuRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
                limit_menu(*args);
                return S_OK;
            });
    EventRegistrationToken token{};
    if (FAILED(webview11->add_ContextMenuRequested(context_menu_requested.Get(), &token))) {
        return os::Failure{"the context menu cannot be limited"};
    }
    return {};
}

}  // namespace webshell::win32
