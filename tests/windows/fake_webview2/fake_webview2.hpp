#pragma once

// A stand-in WebView2 runtime for end-to-end tests under Wine, where Microsoft's runtime cannot
// run. It renders nothing and has no network of its own: its "webview" is a plain child window.
// Every navigation it lets happen loads, unless LOOPBACK_VARIABLE says otherwise.
// It answers the calls the shell makes, raises the events a real runtime would raise for them,
// and writes every event as one line to the file named by EVENTS_VARIABLE, so that a test reads
// what the shell asked of the engine and what the shell answered.
//
// Lines (UTF-8; control characters are written as \xNN):
//   environment <user data folder>           an environment was asked for (again after its
//                                            browser process exited)
//   controller                               a webview was created in a window
//   resource-filter <pattern>                a WebResourceRequested filter was registered
//   navigate <url>                           the shell asked for a navigation
//   navigation-starting <url> user=<0|1> redirect=<0|1>
//   navigation-cancelled <url>               a NavigationStarting handler cancelled it
//   resource-response <url> status=<n> headers=<text> bytes=<hex>
//                                            the shell's answer to a filtered request
//   resource-unanswered <url>                a filtered request the shell left alone
//   navigation-completed <url> success=<0|1>
//                                            0: cancelled, or nothing listened (LOOPBACK_VARIABLE)
//   default-background #rrggbb alpha=<n>     the colour shown where the page has not painted
//   setting <Name> <0|1>                     the shell put a boolean on the webview's settings
//                                            (any version of the interface), by the property's
//                                            name without "put_": setting AreDevToolsEnabled 0
//   move-focus <programmatic|next|previous>  the shell gave the webview the keyboard
//   parent-window-position-changed           the shell said that its window moved
//   visible <0|1>                            the shell hid or showed the webview
//   reload                                   the shell asked for a reload: the page is loaded
//                                            again, as a navigation of the reload kind
//   execute-script <script>
//   new-window-requested <url>
//   new-window-refused <url>                 handled, and no window given: nothing opens
//   new-window-opened <url>                  not handled: a real runtime opens a pop-up
//   web-message <source> <json>              the page posted a message
//   post-web-message <json>                  the shell posted a message to the page
//   download-starting <url>                  the page started a download
//   download-cancelled <url>                 a DownloadStarting handler cancelled it (at once or
//                                            through the deferral it took)
//   download-started <path> ui=<0|1>         not cancelled: the runtime writes the file at the
//                                            ResultFilePath the handlers left, with its download
//                                            UI unless a handler handled the event
//   download-completed <path>                the file is written; StateChanged says so
//   download-interrupted <path>              the transfer failed, half written at <path>, which
//                                            the runtime leaves; StateChanged says so
//   permission-requested <kind> <page url>   the page asked for a permission
//   permission-denied <kind>                 the state a PermissionRequested handler set; with
//   permission-allowed <kind>                the default state, the runtime would ask the user
//   permission-default <kind>
//   context-menu-requested <items>           the user asked for the context menu, whose items
//                                            are written as the hook takes them
//   context-menu-shown <items>               the items left after the handlers
//   context-menu-hidden                      a handler handled it: no menu is shown
//   external-uri-requested <uri>             the page opened an address of an external scheme
//   external-uri-cancelled <uri>             a LaunchingExternalUriScheme handler cancelled it
//   external-uri-launched <uri>              not cancelled: a real runtime asks the user, then
//                                            starts the app registered for the scheme
//   controller-closed
//   process-failed <kind>                    a process of the runtime failed (the hook's kind)
//   unknown-command <command>                a test hook the stand-in does not know
//
// Test hooks: a WM_COPYDATA message to the webview's child window (class WINDOW_CLASS), whose
// data is one UTF-8 command, makes the "page" act. It is carried out before SendMessage returns:
//   link <url>                    the user follows a link
//   redirect <url> <url>...       the user follows a link whose server redirects, in order
//   new-window <url>              the page asks for a new window
//   post-message <json>           the page posts a message to the shell
//   download <url> [<name> [fail]]
//                                 the page starts a download of <url>, whose server suggests
//                                 <name> (else the address's last part): the runtime's path is
//                                 <name> in the user's Downloads folder. DownloadStarting's
//                                 handlers may cancel, change the path or take a deferral; then
//                                 the file is written, or half of it with "fail" and the
//                                 download is interrupted
//   permission <kind>             the page asks for a permission: unknown, microphone, camera,
//                                 geolocation, notifications, other-sensors, clipboard-read,
//                                 multiple-automatic-downloads, file-read-write, autoplay,
//                                 local-fonts, midi-system-exclusive-messages, window-management
//   context-menu <item>,<item>... the user opens the context menu with these items, by their
//                                 WebView2 names; "-" is a separator, a trailing "+" a submenu
//   external-uri <uri>            the page opens <uri> of a scheme registered with the system
//                                 (mailto:, ms-settings:...): LaunchingExternalUriScheme
//   process-failed <kind>         a process of the runtime fails: ProcessFailed, with its reason
//                                 (ICoreWebView2ProcessFailedEventArgs2). Kinds:
//                                 render-process-exited (crashed), render-process-unresponsive,
//                                 browser-process-exited (unexpected): the webview's window goes
//                                 and its environment, controller and webview fail every call
//                                 from then on, as with a real runtime; frame-render-process-exited
//                                 (crashed)
//   go-back                       the user presses the mouse's back button: NavigationStarting
//                                 for the previous entry of the history (the pages loaded as new
//                                 documents), of the back/forward kind (every navigation's kind
//                                 is on ICoreWebView2NavigationStartingEventArgs3), with the usual
//                                 navigation lines; nothing without a previous entry

#include "webshell/win32/webview_environment.hpp"

namespace fake_webview2 {

inline constexpr wchar_t EVENTS_VARIABLE[] = L"CORVESSA_FAKE_WEBVIEW2_EVENTS";
// Set to "1", the stand-in's webviews, their controllers and their settings are of the first
// version of their interfaces only, as with a runtime too old for the later ones: asked for any
// later version, they answer E_NOINTERFACE.
inline constexpr wchar_t FIRST_VERSION_VARIABLE[] = L"CORVESSA_FAKE_WEBVIEW2_FIRST_VERSION";
// Set to "1", the stand-in reaches 127.0.0.1 for real, as a real runtime reaches the backend: a
// navigation to a plain HTTP address of 127.0.0.1 where nothing takes connections fails
// (WebErrorStatus CANNOT_CONNECT), and the runtime's error page takes the place of the page.
inline constexpr wchar_t LOOPBACK_VARIABLE[] = L"CORVESSA_FAKE_WEBVIEW2_LOOPBACK";
inline constexpr wchar_t WINDOW_CLASS[] = L"CorvessaFakeWebView";

// Environments of the stand-in runtime. Called on the UI thread, as the real loader is.
webshell::win32::EnvironmentFactory environment_factory();

}  // namespace fake_webview2
