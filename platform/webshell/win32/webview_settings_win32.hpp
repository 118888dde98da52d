#pragma once

#include <WebView2.h>

namespace webshell::win32 {

// Turns off what the webview offers as a browser and the shell does not: the developer tools,
// the browser's own keys (find, print, reload, zoom, history, F12), the status bar, zooming by
// keys, wheel and pinch, swipe navigation, general autofill and password saving. Keys that move
// the caret or edit (cut, copy, paste, select all, undo) keep working. Each feature a newer
// settings interface carries is left on where the runtime lacks that interface, which is logged
// once per interface; nothing here stops the window. UI thread.
void turn_off_browser_features(ICoreWebView2& webview);

}  // namespace webshell::win32
