#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

#include "os/process.hpp"

namespace corvessa {

// Application state holding the running backend: one lock over a slot that is empty or holds the
// child record of the most recently launched backend. The slot is touched only under the lock.
class BackendProcess {
  public:
    // Holds the lock for as long as it lives. When it is destroyed while an exception unwinds
    // (a holder failing fatally), the lock is marked abandoned.
    class Guard {
      public:
        explicit Guard(BackendProcess& owner)
            : owner_(owner), lock_(owner.mutex_), uncaught_(std::uncaught_exceptions()) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > uncaught_) {
                owner_.abandoned_.store(true);
            }
        }

        std::optional<os::Child>& slot() noexcept { return owner_.slot_; }

        // Set once the main window has been asked to close: from then on no backend is launched,
        // so none can outlive the shell.
        bool closing() const noexcept { return owner_.closing_; }
        void mark_closing() noexcept { owner_.closing_ = true; }

      private:
        BackendProcess& owner_;
        std::unique_lock<std::mutex> lock_;
        int uncaught_;
    };

    Guard lock() { return Guard(*this); }

    // Whether a holder of the lock failed fatally while holding it.
    bool abandoned() const noexcept { return abandoned_.load(); }

  private:
    std::mutex mutex_;
    std::optional<os::Child> slot_;
    bool closing_ = false;
    std::atomic<bool> abandoned_{false};
};

}  // namespace corvessa
