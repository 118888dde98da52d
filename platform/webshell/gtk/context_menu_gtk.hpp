#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// Keeps only the engine's context-menu items that stay (kept_menu_items), each judged by its role:
// separators and submenus by what they are, the other items by their stock action (cut, copy,
// paste, delete, select all, spelling suggestions and copying a link, an image or a media
// address keep theirs; learning a spelling, which writes the user's dictionary, is none of them).
void filter_context_menu(WebKitContextMenu* menu);

// Filters every context menu of `view`; a menu left empty is not shown at all. UI thread.
void limit_context_menu(WebKitWebView* view);

}  // namespace webshell::gtk
