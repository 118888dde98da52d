#include "page_requests_win32.hpp"

#include <memory>
#include <string>
#include <vector>

#include "com_callback.hpp"
#include "context_menu_filter.hpp"
#include "os/win32/wide.hpp"
#include "platform_log_win32.hpp"

namespace webshell::win32 {

namespace {

struct CoTaskMemFreeDeleter {
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreeDeleter>;

// What the filter needs of one menu item; an item that cannot be read counts as a command with
// no name, which goes.
MenuEntry entry_of(ICoreWebView2ContextMenuItem* item) {
    MenuEntry entry;
    if (item == nullptr) {
        return entry;
    }
    wchar_t* raw = nullptr;
    if (SUCCEEDED(item->get_Name(&raw))) {
        const CoTaskString name(raw);
        if (name) {
            entry.name = os::win32::to_utf8(name.get());
        }
    }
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
void limit_context_menu(ICoreWebView2ContextMenuRequestedEventArgs& args) {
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

os::Result<void> refuse_page_requests(ICoreWebView2& webview) {
    EventRegistrationToken token{};

    auto permission_requested =
        make_callback<ICoreWebView2PermissionRequestedEventHandler,
                      IID_ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2PermissionRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                return S_OK;
            });
    if (FAILED(webview.add_PermissionRequested(permission_requested.Get(), &token))) {
        return os::Error{0, "permission requests cannot be refused"};
    }

    ComPtr<ICoreWebView2_4> webview4;
    if (FAILED(webview.QueryInterface(IID_ICoreWebView2_4, &webview4)) || !webview4) {
        platform_log(PlatformLogLevel::warn,
                     "the WebView2 runtime is too old to refuse downloads (ICoreWebView2_4)");
    } else {
        auto download_starting =
            make_callback<ICoreWebView2DownloadStartingEventHandler,
                          IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                          ICoreWebView2DownloadStartingEventArgs*>(
                [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
                    args->put_Cancel(TRUE);
                    args->put_Handled(TRUE);  // no download UI either
                    return S_OK;
                });
        if (FAILED(webview4->add_DownloadStarting(download_starting.Get(), &token))) {
            return os::Error{0, "downloads cannot be refused"};
        }
    }

    ComPtr<ICoreWebView2_11> webview11;
    if (FAILED(webview.QueryInterface(IID_ICoreWebView2_11, &webview11)) || !webview11) {
        platform_log(PlatformLogLevel::warn,
                     "the WebView2 runtime is too old to limit the context menu "
                     "(ICoreWebView2_11)");
    } else {
        auto context_menu_requested =
            make_callback<ICoreWebView2ContextMenuRequestedEventHandler,
                          IID_ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                          ICoreWebView2ContextMenuRequestedEventArgs*>(
                [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
                    limit_context_menu(*args);
                    return S_OK;
                });
        if (FAILED(webview11->add_ContextMenuRequested(context_menu_requested.Get(), &token))) {
            return os::Error{0, "the context menu cannot be limited"};
        }
    }
    return {};
}

}  // namespace webshell::win32
