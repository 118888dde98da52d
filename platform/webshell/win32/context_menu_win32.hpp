#pragma once

#include <WebView2.h>

#include <string_view>

#include "os/result.hpp"
#include "webshell/context_menu_items.hpp"

namespace webshell::win32 {

// The role of one item of the engine's context menu, by its unlocalised name (WebView2's
// lower-camel-case names: "copy", "saveAs"...) and its kind: separators and submenus by their
// kind whatever their name, commands (check boxes and radio items count as commands) by their
// exact name, `other` for every name not known here.
MenuItemRole menu_item_role(std::string_view name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind);

// Limits every context menu of `webview` to the items that stay (kept_menu_items); a menu left
// empty, or one that cannot be read, is not shown. That needs a later version of the webview's
// interface (ICoreWebView2_11); where the runtime lacks it, that is logged and the rest goes on.
// An error when the limit cannot be connected. UI thread.
os::Result<void> limit_context_menu(ICoreWebView2& webview);

}  // namespace webshell::win32
