#include "window_events_win32.hpp"

#include <memory>
#include <utility>

#include "dpi_win32.hpp"
#include "webshell/engine.hpp"
#include "window_metrics_win32.hpp"

namespace webshell::win32 {

namespace {

void report(const NativeWindowWin32& native, WindowEvent event) {
    if (!native.created) {
        return;
    }
    if (const auto core = native.core.lock()) {
        engine::window_event(*core, std::move(event));
    }
}

// Gives the keyboard to the page; false without a webview yet, or when the engine refuses.
bool focus_webview(const NativeWindowWin32& native) {
    return native.controller &&
           SUCCEEDED(native.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
}

// The engine places what it draws outside the window (drop-down lists, pickers, tooltips)
// relative to the window: it learns of every move.
void window_position_changed(const NativeWindowWin32& native) {
    if (native.controller) {
        native.controller->NotifyParentWindowPositionChanged();
    }
}

// A minimised window's webview is hidden, so that the page stops rendering, and shown again when
// the window is restored or maximised.
void follow_minimise(NativeWindowWin32& native, WPARAM kind) {
    if (kind != SIZE_MINIMIZED && kind != SIZE_RESTORED && kind != SIZE_MAXIMIZED) {
        return;  // another window was maximised or restored
    }
    const bool minimised = kind == SIZE_MINIMIZED;
    if (!native.controller || minimised == native.minimised) {
        return;
    }
    native.minimised = minimised;
    show_webview(native, !minimised);
}

// The window is being destroyed: release the webview, then tell the neutral code. Nothing of
// `native` may be touched after window_destroyed, which may drop it.
void destroyed(NativeWindowWin32& native) {
    if (native.controller) {
        native.controller->Close();
    }
    native.memory_target.Reset();
    native.webview.Reset();
    native.controller.Reset();
    native.environment.Reset();
    SetWindowLongPtrW(native.window, GWLP_USERDATA, 0);
    native.window = nullptr;
    if (!native.created) {
        return;
    }
    if (const auto core = native.core.lock()) {
        engine::window_destroyed(*core);
    }
}

}  // namespace

void show_webview(NativeWindowWin32& native, bool shown) {
    if (!native.controller) {
        return;
    }
    if (shown && native.memory_target) {
        native.memory_target->put_MemoryUsageTargetLevel(
            COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
    }
    native.controller->put_IsVisible(shown ? TRUE : FALSE);
    if (!shown && native.memory_target) {
        native.memory_target->put_MemoryUsageTargetLevel(
            COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
    }
}

LRESULT handle_window_message(NativeWindowWin32& native, HWND window, UINT message, WPARAM wparam,
                              LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO:
            if (native.min_inner_size) {
                // At the DPI of the monitor the window is on now.
                set_min_track_size(*reinterpret_cast<MINMAXINFO*>(lparam),
                                   native.min_inner_size->first, native.min_inner_size->second,
                                   WINDOW_STYLE, WINDOW_EX_STYLE, dpi_for_window(window));
            }
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: take the size the system suggests, which keeps
            // the logical size.
            const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested.left, suggested.top,
                         suggested.right - suggested.left, suggested.bottom - suggested.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            follow_minimise(native, wparam);
            native.fit_webview();
            report(native, window_event::Resized{LOWORD(lparam), HIWORD(lparam)});
            return 0;
        case WM_MOVING:
            window_position_changed(native);
            return DefWindowProcW(window, message, wparam, lparam);
        case WM_MOVE: {
            window_position_changed(native);
            RECT frame{};
            GetWindowRect(window, &frame);
            report(native, window_event::Moved{frame.left, frame.top});
            return 0;
        }
        case WM_ACTIVATE: {
            const bool active = LOWORD(wparam) != WA_INACTIVE;
            report(native, window_event::Focused{active});
            // Activated and not minimised, the page gets the keyboard at once, not only after a
            // click; otherwise (or without a webview) the system's own handling.
            if (active && HIWORD(wparam) == 0 && focus_webview(native)) {
                return 0;
            }
            return DefWindowProcW(window, message, wparam, lparam);
        }
        case WM_SETFOCUS:
            // The window itself takes no keys: they go on to the page.
            if (focus_webview(native)) {
                return 0;
            }
            return DefWindowProcW(window, message, wparam, lparam);
        case WM_CLOSE:
            // The handlers see the request and cannot veto it: the window goes.
            report(native, window_event::CloseRequested{});
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            destroyed(native);
            return 0;
        case WM_QUERYENDSESSION:
            // The program never holds the session up: its backend ends with it.
            return TRUE;
        case WM_ENDSESSION:
            // The session ends for sure once this returns, and the process with it: the backend
            // tree is ended in here, through the windows' closes. A copy of the watch, since the
            // close destroys this window and `native` with it.
            if (wparam != FALSE && native.end_requests) {
                const auto end_requests = native.end_requests;
                end_requests->session_ending();
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace webshell::win32
