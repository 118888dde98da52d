// The dialog shown when no WebView2 Runtime is found: its exact texts, its link, and the dialog
// itself, shown for real and closed by a second thread.

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which sets the system version that commctrl.h reads.
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/top_level_windows_win32.hpp"
#include "webshell/win32/runtime_missing_dialog.hpp"

namespace webshell::win32 {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t EXPECTED_TEXT[] =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.";

TEST(RuntimeMissingDialog, TitleAndTextAreExact) {
    EXPECT_EQ(runtime_missing_title(), L"Error");
    EXPECT_EQ(runtime_missing_plain_text(), EXPECTED_TEXT);
}

TEST(RuntimeMissingDialog, TheLinkIsMarkedUpAroundTheDownloadPage) {
    const std::wstring link =
        L"<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/"
        L"webview2/\">https://developer.microsoft.com/en-us/"
        L"microsoft-edge/webview2/</A>";
    std::wstring expected = EXPECTED_TEXT;
    const std::wstring url(RUNTIME_DOWNLOAD_URL);
    expected.replace(expected.find(url), url.size(), link);
    EXPECT_EQ(runtime_missing_content(), expected);
}

TEST(RuntimeMissingDialog, OnlyALinkClickOpensTheLink) {
    std::vector<std::wstring> opened;
    const LinkOpener open = [&](const std::wstring& url) { opened.push_back(url); };
    const std::wstring url(RUNTIME_DOWNLOAD_URL);
    const auto as_lparam = [](const std::wstring& text) {
        return reinterpret_cast<LPARAM>(text.c_str());
    };

    handle_dialog_notification(TDN_HYPERLINK_CLICKED, as_lparam(url), open);
    EXPECT_EQ(opened, std::vector<std::wstring>{url});

    // Other notifications, even with a text in lparam, open nothing; nor does a click without
    // an address.
    for (const UINT other : {UINT{TDN_CREATED}, UINT{TDN_BUTTON_CLICKED}, UINT{TDN_DESTROYED},
                             UINT{TDN_DIALOG_CONSTRUCTED}, UINT{TDN_HELP}}) {
        handle_dialog_notification(other, as_lparam(url), open);
    }
    handle_dialog_notification(TDN_HYPERLINK_CLICKED, 0, open);
    EXPECT_EQ(opened.size(), 1u);

    // An opener that throws does not take the dialog down with it.
    handle_dialog_notification(TDN_HYPERLINK_CLICKED, as_lparam(url),
                               [](const std::wstring&) { throw std::runtime_error("no browser"); });
    handle_dialog_notification(TDN_HYPERLINK_CLICKED, as_lparam(url), LinkOpener{});
}

// Top-level windows of this process titled "Error".
std::vector<HWND> error_dialogs() {
    std::vector<HWND> found;
    for (const HWND window : test_support::top_level_windows_of(GetCurrentProcessId())) {
        if (test_support::window_title(window) == L"Error" && IsWindowVisible(window)) {
            found.push_back(window);
        }
    }
    return found;
}

struct Control {
    HWND window;
    std::wstring class_name;
    std::wstring text;
};

std::vector<Control> controls_of(HWND dialog) {
    std::vector<Control> found;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t class_name[64] = {};
            GetClassNameW(child, class_name, 64);
            std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(
                GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
            reinterpret_cast<std::vector<Control>*>(data)->push_back({child, class_name, text});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Shown for real, the dialog carries the text with its live link; a click on the link (as the
// link control reports it to the dialog) reaches the opener, and OK closes the dialog. The
// controls are read as Wine builds the task dialog from common controls.
TEST(RuntimeMissingDialog, IsAModalDialogTitledErrorWithALiveLinkThatReturnsOnceClosed) {
    std::vector<std::wstring> opened;  // dialog's thread only
    std::atomic<bool> returned{false};
    std::vector<Control> controls;
    std::thread user([&] {
        std::vector<HWND> dialogs;
        for (int i = 0; i < 500 && dialogs.empty(); ++i) {
            std::this_thread::sleep_for(20ms);
            dialogs = error_dialogs();
        }
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_FALSE(returned);
        controls = controls_of(dialogs.front());
        for (const auto& control : controls) {
            if (control.class_name == WC_LINK) {
                NMLINK click{};
                click.hdr.hwndFrom = control.window;
                click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control.window));
                click.hdr.code = NM_CLICK;
                const std::wstring url(RUNTIME_DOWNLOAD_URL);
                url.copy(click.item.szUrl, url.size());
                SendMessageW(dialogs.front(), WM_NOTIFY, click.hdr.idFrom,
                             reinterpret_cast<LPARAM>(&click));
            }
        }
        for (const auto& control : controls) {
            if (control.class_name == L"Button" && control.text == L"OK") {
                PostMessageW(control.window, BM_CLICK, 0, 0);
            }
        }
    });
    const auto result = show_runtime_missing_dialog(
        nullptr, [&](const std::wstring& url) { opened.push_back(url); });
    returned = true;
    user.join();
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_TRUE(error_dialogs().empty());

    std::vector<std::wstring> texts;
    for (const auto& control : controls) {
        if (!control.text.empty()) {
            texts.push_back(control.text);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{runtime_missing_content(), L"OK"}));
    EXPECT_EQ(opened, std::vector<std::wstring>{std::wstring(RUNTIME_DOWNLOAD_URL)});
}

}  // namespace
}  // namespace webshell::win32
