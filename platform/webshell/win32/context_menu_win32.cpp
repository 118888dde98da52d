#include "context_menu_win32.hpp"

#include <vector>

#include "co_task_string.hpp"
#include "com_callback.hpp"
#include "context_menu_filter.hpp"
#include "platform_log_win32.hpp"

namespace webshell::win32 {

namespace {

// What the filter needs of one menu item; an item that cannot be read counts as a command with
// no name, which goes.
MenuEntry entry_of(ICoreWebView2ContextMenuItem* item) {
    MenuEntry entry;
    if (item == nullptr) {
        return entry;
    }
    entry.name = read_string([&](LPWSTR* text) { return item->get_Name(text); });
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    if (SUCCEEDED(item->get_Kind(&kind))) {
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
            entry.kind = MenuEntryKind::separator;
        } else if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
            entry.kind = MenuEntryKind::submenu;
        }
    }
    return entry;
}

// Removes the items that go; a menu left empty, or one that cannot be read, is not shown.
void limit_menu(ICoreWebView2ContextMenuRequestedEventArgs& args) {
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args.get_MenuItems(&items)) || !items || FAILED(items->get_Count(&count))) {
        args.put_Handled(TRUE);
        return;
    }
    std::vector<MenuEntry> entries;
    entries.reserve(count);
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        entries.push_back(SUCCEEDED(items->GetValueAtIndex(i, &item)) ? entry_of(item.Get())
                                                                      : MenuEntry{});
    }
    const std::vector<bool> kept = kept_menu_items(entries);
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

os::Result<void> limit_context_menu(ICoreWebView2& webview) {
    ComPtr<ICoreWebView2_11> webview11;
    if (FAILED(webview.QueryInterface(IID_ICoreWebView2_11, &webview11)) || !webview11) {
        platform_log(PlatformLogLevel::warn,
                     "the WebView2 runtime is too old to limit the context menu "
                     "(ICoreWebView2_11)");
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
        return os::Error{0, "the context menu cannot be limited"};
    }
    return {};
}

}  // namespace webshell::win32
