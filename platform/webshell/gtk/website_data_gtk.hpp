#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "gobject_ptr.hpp"

namespace webshell::gtk {

// The data manager of the application's web context: what pages keep (local storage, IndexedDB,
// cookies) and what the webview caches, in the application `identifier`'s own folders
// (webview_folders), cookies in a file there so that they outlive the run as the rest does. The
// engine's default would be folders named after the program: those of `earlier_program`, where
// earlier versions of the application kept them, are carried over first, with a record of what
// moved; none when it is empty. UI thread, before any web view.
GObjectPtr<WebKitWebsiteDataManager> website_data_manager(std::string_view identifier,
                                                          std::string_view earlier_program);

}  // namespace webshell::gtk
