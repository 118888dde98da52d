#include "runtime_missing_dialog.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <exception>

namespace webshell::win32 {

namespace {

constexpr std::wstring_view FIRST = L"Could not find the WebView2 Runtime.";
constexpr std::wstring_view SECOND = L"Make sure it is installed or download it from ";
constexpr std::wstring_view THIRD =
    L"You may have it installed on another user account, but it is not available for this one.";
// A blank line between paragraphs.
constexpr std::wstring_view BREAK = L"\n\n";

std::wstring content_with_link(std::wstring_view link) {
    std::wstring text(FIRST);
    text += BREAK;
    text += SECOND;
    text += link;
    text += BREAK;
    text += THIRD;
    return text;
}

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam,
                                 LONG_PTR reference) {
    handle_dialog_notification(notification, lparam,
                               *reinterpret_cast<const LinkOpener*>(reference));
    // S_OK everywhere: on TDN_BUTTON_CLICKED it lets the button close the dialog.
    return S_OK;
}

}  // namespace

std::wstring runtime_missing_title() {
    return L"Error";
}

std::wstring runtime_missing_content() {
    std::wstring link = L"<A HREF=\"";
    link += RUNTIME_DOWNLOAD_URL;
    link += L"\">";
    link += RUNTIME_DOWNLOAD_URL;
    link += L"</A>";
    return content_with_link(link);
}

std::wstring runtime_missing_plain_text() {
    return content_with_link(RUNTIME_DOWNLOAD_URL);
}

void open_in_default_browser(const std::wstring& url) {
    // The shell picks the program registered for the address's scheme: the default browser.
    ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void handle_dialog_notification(UINT notification, LPARAM lparam, const LinkOpener& open_link) {
    if (notification != TDN_HYPERLINK_CLICKED || lparam == 0 || !open_link) {
        return;
    }
    // Called from the dialog's window procedure: nothing may unwind through it.
    try {
        open_link(std::wstring(reinterpret_cast<const wchar_t*>(lparam)));
    } catch (...) {
    }
}

os::Result<void> show_runtime_missing_dialog(HWND owner, const LinkOpener& open_link) {
    const std::wstring title = runtime_missing_title();
    const std::wstring content = runtime_missing_content();
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Links in the text are live only with this flag; a click is reported to the callback.
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = on_notification;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&open_link);
    const HRESULT result = TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
    if (FAILED(result)) {
        return os::Failure{"the dialog about the missing WebView2 Runtime could not be shown"};
    }
    return {};
}

}  // namespace webshell::win32
