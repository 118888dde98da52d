#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

// Keeps only the engine's context-menu items that edit or copy: cut, copy, paste, delete, select
// all, spelling suggestions and copying a link or image address. Every item that downloads, opens
// a window, navigates, reloads, changes the page's media or opens the inspector is removed (they
// would go around the navigation filter and the download refusal), and so is one that writes the
// user's dictionary. Separators left at an end or doubled are removed too.
void filter_context_menu(WebKitContextMenu* menu);

// Filters every context menu of `view`; a menu left empty is not shown at all. UI thread.
void limit_context_menu(WebKitWebView* view);

}  // namespace webshell::gtk
