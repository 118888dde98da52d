// The real corvessa.exe started where no WebView2 Runtime exists (Wine): it shows the
// runtime-missing dialog, and once the user closes it, start-up fails with status 101 and its
// message on standard error, with no backend left running.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/files.hpp"
#include "support/top_level_windows_win32.hpp"
#include "windows_test_support.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::top_level_windows_of;
using test_support::window_title;
using windows_test::Handle;
using windows_test::processes_named;

constexpr wchar_t EXPECTED_DIALOG_TEXT[] =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"<A HREF=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.";

struct TopWindow {
    HWND window;
    std::wstring title;
    bool visible;
};

std::vector<TopWindow> windows_of(DWORD process) {
    std::vector<TopWindow> found;
    for (const HWND window : top_level_windows_of(process)) {
        found.push_back({window, window_title(window), IsWindowVisible(window) != FALSE});
    }
    return found;
}

std::vector<HWND> children_of(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

TEST(ShellStartWithoutRuntime, ShowsTheDialogThenFailsStartUpWithNoBackendLeft) {
    const auto test_dir = os::executable_dir();
    ASSERT_TRUE(test_dir.ok());
    // build-win/tests/windows/ → build-win/corvessa.exe, beside backend/corvessa-backend.exe.
    const std::filesystem::path shell =
        test_dir.value().parent_path().parent_path() / "corvessa.exe";
    ASSERT_TRUE(std::filesystem::exists(shell)) << shell.string();
    ASSERT_TRUE(std::filesystem::exists(shell.parent_path() / "backend" / "corvessa-backend.exe"));
    ASSERT_EQ(processes_named(L"corvessa-backend.exe"), 0);

    // The shell's standard error, read to its end on a thread of its own.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_raw = nullptr;
    HANDLE write_raw = nullptr;
    ASSERT_TRUE(CreatePipe(&read_raw, &write_raw, &inherit, 0));
    Handle err_read(read_raw);
    Handle err_write(write_raw);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
    std::string err;
    std::thread reader([&] {
        char chunk[512];
        DWORD got = 0;
        while (ReadFile(err_read.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
            err.append(chunk, got);
        }
    });

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = err_write.get();
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + shell.wstring() + L"\"";
    const BOOL started = CreateProcessW(shell.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, shell.parent_path().c_str(), &startup, &process);
    err_write.reset();
    ASSERT_TRUE(started);
    const Handle process_handle(process.hProcess);
    const Handle thread_handle(process.hThread);

    HWND dialog = nullptr;
    std::vector<TopWindow> seen;
    for (int i = 0; i < 600 && dialog == nullptr; ++i) {
        std::this_thread::sleep_for(100ms);
        seen = windows_of(process.dwProcessId);
        for (const auto& window : seen) {
            if (window.title == L"Error" && window.visible) {
                dialog = window.window;
            }
        }
        if (WaitForSingleObject(process_handle.get(), 0) == WAIT_OBJECT_0) {
            break;
        }
    }
    ASSERT_NE(dialog, nullptr) << "no dialog titled \"Error\" appeared";
    // The dialog is all the user sees: no main window.
    for (const auto& window : seen) {
        EXPECT_FALSE(window.visible && window.title == L"Corvessa");
    }

    std::vector<std::wstring> texts;
    HWND ok = nullptr;
    for (const HWND child : children_of(dialog)) {
        const std::wstring text = window_title(child);
        if (!text.empty()) {
            texts.push_back(text);
        }
        if (text == L"OK") {
            ok = child;
        }
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{EXPECTED_DIALOG_TEXT, L"OK"}));
    ASSERT_NE(ok, nullptr);
    // While the dialog is up the shell is still running.
    EXPECT_EQ(WaitForSingleObject(process_handle.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    PostMessageW(ok, BM_CLICK, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_handle.get(), 60000), WAIT_OBJECT_0);
    DWORD status = 0;
    ASSERT_TRUE(GetExitCodeProcess(process_handle.get(), &status));
    reader.join();

    EXPECT_EQ(status, 101u);
    // One line, ended as the C runtime's text mode ends lines on Windows.
    EXPECT_EQ(err, "running the application failed: the WebView2 Runtime was not found\r\n");
    EXPECT_EQ(processes_named(L"corvessa-backend.exe"), 0);
}

}  // namespace
