#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "os/result.hpp"

namespace webshell::win32 {

// Microsoft's download page for the WebView2 Runtime, the one link of the dialog.
inline constexpr std::wstring_view RUNTIME_DOWNLOAD_URL =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The title of the dialog shown when no WebView2 Runtime is found.
std::wstring runtime_missing_title();
// Its text in the task dialog's markup: three paragraphs, the second ending in a link
// (<A HREF="...">...</A>) to the download page.
std::wstring runtime_missing_content();
// The same text as the user reads it: the link's text in place of its markup.
std::wstring runtime_missing_plain_text();

// Opens a link that the user clicked.
using LinkOpener = std::function<void(const std::wstring& url)>;
// Opens `url` in the user's default browser (ShellExecuteW with the "open" verb).
void open_in_default_browser(const std::wstring& url);

// Handles one task-dialog notification of the dialog: a click on a link (TDN_HYPERLINK_CLICKED,
// whose lparam is the link's address) goes to `open_link`; every other notification is left to
// the dialog's default handling. Exceptions of `open_link` stay here.
void handle_dialog_notification(UINT notification, LPARAM lparam, const LinkOpener& open_link);

// Shows the modal task dialog titled "Error" with the text above and an OK button, owned by
// `owner` (null for none), and returns once the user has closed it. Fails only when the dialog
// cannot be shown.
os::Result<void> show_runtime_missing_dialog(HWND owner,
                                             const LinkOpener& open_link = open_in_default_browser);

}  // namespace webshell::win32
