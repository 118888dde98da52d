#include "ui_dispatch_win32.hpp"

#include <exception>
#include <utility>

namespace webshell::win32 {

namespace {

// The message that carries one task; its lparam owns a heap-allocated Task.
constexpr UINT WM_RUN_TASK = WM_APP + 1;
constexpr wchar_t CLASS_NAME[] = L"CorvessaUiDispatch";

using Task = UiDispatcher::Task;

os::Result<void> register_class(WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = CLASS_NAME;
    window_class.cbWndExtra = sizeof(LONG_PTR);
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return os::last_error();
    }
    return {};
}

}  // namespace

os::Result<std::shared_ptr<UiDispatcher>> UiDispatcher::create(TaskErrorHandler on_task_error) {
    if (auto registered = register_class(window_procedure); !registered) {
        return registered.error();
    }
    auto dispatcher = std::make_shared<UiDispatcher>(Key{});
    dispatcher->on_task_error_ = std::move(on_task_error);
    // A message-only window: it is never shown and gets no broadcasts, only what is posted to it.
    const HWND window = CreateWindowExW(0, CLASS_NAME, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return os::last_error();
    }
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(dispatcher.get()));
    dispatcher->window_ = window;
    return dispatcher;
}

bool UiDispatcher::post(Task task) {
    auto boxed = std::make_unique<Task>(std::move(task));
    // Posting under the lock: close() cannot destroy the window between the check and the post,
    // and whatever was posted before close() takes the lock is drained by it.
    const std::lock_guard lock(mutex_);
    if (window_ == nullptr) {
        return false;
    }
    if (!PostMessageW(window_, WM_RUN_TASK, 0, reinterpret_cast<LPARAM>(boxed.get()))) {
        return false;  // the queue is full; the task is released here
    }
    boxed.release();
    return true;
}

void UiDispatcher::close() noexcept {
    HWND window = nullptr;
    {
        const std::lock_guard lock(mutex_);
        window = std::exchange(window_, nullptr);
    }
    if (window == nullptr) {
        return;
    }
    // Tasks still queued would otherwise stay in the thread's queue after the window is gone,
    // never run and never released.
    MSG message;
    while (PeekMessageW(&message, window, WM_RUN_TASK, WM_RUN_TASK, PM_REMOVE)) {
        std::unique_ptr<Task>(reinterpret_cast<Task*>(message.lParam));
    }
    SetWindowLongPtrW(window, 0, 0);
    DestroyWindow(window);
}

bool UiDispatcher::is_closed() const noexcept {
    const std::lock_guard lock(mutex_);
    return window_ == nullptr;
}

UiDispatcher::~UiDispatcher() {
    close();
}

LRESULT CALLBACK UiDispatcher::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
    if (message != WM_RUN_TASK) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    const std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    auto* dispatcher = reinterpret_cast<UiDispatcher*>(GetWindowLongPtrW(window, 0));
    // Exceptions must not unwind through the system's message dispatch.
    try {
        (*task)();
    } catch (const std::exception& error) {
        if (dispatcher != nullptr) {
            dispatcher->report(error.what());
        }
    } catch (...) {
        if (dispatcher != nullptr) {
            dispatcher->report("unknown exception");
        }
    }
    return 0;
}

void UiDispatcher::report(const char* what) const noexcept {
    if (!on_task_error_) {
        return;
    }
    try {
        on_task_error_(what);
    } catch (...) {
    }
}

}  // namespace webshell::win32
