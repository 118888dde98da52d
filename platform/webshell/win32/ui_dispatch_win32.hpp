#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>

#include "os/result.hpp"

namespace webshell::win32 {

// The one hand-off to the UI thread: a message-only window owned by the UI thread, to which any
// thread posts tasks with PostMessageW. The UI thread's message loop runs them in the order they
// were posted, one per message, never on the posting thread. Once closed, posting fails and
// tasks still queued are released without running. Created, closed and destroyed on the UI
// thread; post() is safe from any thread. Exceptions of a task are caught and reported to
// `on_task_error`.
class UiDispatcher {
  public:
    using Task = std::function<void()>;
    using TaskErrorHandler = std::function<void(const char* what)>;

    static os::Result<std::shared_ptr<UiDispatcher>> create(TaskErrorHandler on_task_error = {});

    // Queues `task` for the UI thread. False, with `task` released, once the dispatcher is closed.
    bool post(Task task);

    // Stops taking tasks, releases those still queued and destroys the message window.
    void close() noexcept;
    bool is_closed() const noexcept;

    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;
    ~UiDispatcher();

  private:
    struct Key {};

  public:
    explicit UiDispatcher(Key) {}

  private:
    void report(const char* what) const noexcept;
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);

    mutable std::mutex mutex_;
    HWND window_ = nullptr;  // null once closed; guarded by mutex_
    TaskErrorHandler on_task_error_;
};

}  // namespace webshell::win32
