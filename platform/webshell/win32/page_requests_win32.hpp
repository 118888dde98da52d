#pragma once

#include <windows.h>

#include <WebView2.h>

#include "os/result.hpp"

namespace webshell::win32 {

// Refuses what a page may ask of the shell beyond showing itself, for which the shell has no
// feature:
//  - every download is cancelled as it starts, before anything is written and with no download
//    UI (the engine would save what a page sends into the user's folders);
//  - every permission request (notifications, camera, microphone, location, clipboard...) is
//    denied;
//  - the context menu keeps only the items that edit or copy (kept_menu_items); an empty one is
//    not shown.
// Downloads and the context menu need later versions of the webview's interface; where the
// runtime lacks one, that is logged once and the rest goes on. An error when an event of the
// first version cannot be connected. UI thread.
os::Result<void> refuse_page_requests(ICoreWebView2& webview);

}  // namespace webshell::win32
