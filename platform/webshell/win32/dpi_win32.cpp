#include "dpi_win32.hpp"

#include <shellscalingapi.h>

namespace webshell::win32 {

namespace {

using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// A function of a system library that is loaded already or loads now; null where the running
// release lacks it. The libraries stay loaded for the life of the process.
template <class Function>
Function lookup(const wchar_t* library, const char* name) noexcept {
    HMODULE module = GetModuleHandleW(library);
    if (module == nullptr) {
        module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (module == nullptr) {
        return nullptr;
    }
    // The casts go through a plain function pointer, which GetProcAddress's type stands for.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Looked up once; the answers never change while the process runs.
struct DpiCalls {
    GetDpiForWindowFn get_dpi_for_window =
        lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    AdjustWindowRectExForDpiFn adjust_window_rect_ex_for_dpi =
        lookup<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
};

const DpiCalls& dpi_calls() noexcept {
    static const DpiCalls calls;
    return calls;
}

UINT system_dpi() noexcept {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return USER_DEFAULT_SCREEN_DPI;
    }
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

void become_dpi_aware() noexcept {
    if (const auto set_context = lookup<SetProcessDpiAwarenessContextFn>(
            L"user32.dll", "SetProcessDpiAwarenessContext")) {
        set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        return;
    }
    if (const auto set_awareness =
            lookup<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
        set_awareness(PROCESS_PER_MONITOR_DPI_AWARE);
        return;
    }
    SetProcessDPIAware();
}

UINT dpi_for_window(HWND window) noexcept {
    if (const auto get_dpi = dpi_calls().get_dpi_for_window) {
        if (const UINT dpi = get_dpi(window); dpi != 0) {
            return dpi;
        }
    }
    return system_dpi();
}

bool adjust_window_rect_for_dpi(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) noexcept {
    if (const auto adjust = dpi_calls().adjust_window_rect_ex_for_dpi) {
        return adjust(&rect, style, FALSE, ex_style, dpi) != FALSE;
    }
    return AdjustWindowRectEx(&rect, style, FALSE, ex_style) != FALSE;
}

}  // namespace webshell::win32
