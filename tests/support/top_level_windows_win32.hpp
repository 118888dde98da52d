#pragma once

// The top-level windows of a process and what tests look for in them (class and title), found
// through the system rather than through the code under test. Windows only.

#include <windows.h>

#include <string>
#include <vector>

namespace test_support {

// The top-level windows that belong to `process`, hidden ones included, in the system's order
// (topmost first).
inline std::vector<HWND> top_level_windows_of(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s.process) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The name of the window's class.
inline std::wstring window_class(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// The window's text as GetWindowTextW reads it: a top-level window's title. For a control of
// another process it may not be the control's own text (GetWindowTextW does not ask it).
inline std::wstring window_title(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace test_support
