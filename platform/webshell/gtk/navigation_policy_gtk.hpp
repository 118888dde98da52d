#pragma once

#include <webkit2/webkit2.h>

namespace webshell::gtk {

class NativeWindowGtk;

// Keeps the main frame of the window's webview on the addresses its navigation filter allows
// (links, scripts, forms, history, refreshes and each server redirect): a refused address is
// stopped silently and its page never shown. Sub-frames are not filtered. Sets up the main
// frame's guard that note_navigation and refused_main_frame_response consult, stops a refused
// main-frame load as it starts, hides its error page, and refuses every window a page opens
// through window.open(). UI thread.
void connect_navigation_policy(NativeWindowGtk& native);

// Notes `allowed`, the verdict on a navigation the engine asks about, for the main frame's guard
// to act on once the navigation is known to be the main frame's. Never decides. UI thread.
void note_navigation(WebKitWebView* view, WebKitNavigationPolicyDecision* decision, bool allowed);

// Whether `uri`, which the main frame just committed, is an address the guard refused: one that
// commits before anything can stop it ("about:srcdoc"). UI thread.
bool refused_main_frame_commit(WebKitWebView* view, const char* uri);

// Ignores the response to the main frame's request for an address the filter refused, so that
// its page is never shown; true when it did. UI thread.
bool refused_main_frame_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision);

}  // namespace webshell::gtk
