#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "os/result.hpp"

namespace os {

// A thread with a name and a stack size of its own choosing, which std::thread cannot give.
// Move-only; owned by the thread that started it, which must join it: the destructor of a thread
// never joined waits for it (it never detaches and never ends the process).
class Thread {
  public:
    // Starts `body` on a new thread named `name` with a stack of `stack_bytes`. The name is for
    // debuggers and process lists; systems that keep shorter names keep its first 15 bytes, and
    // a name the system refuses leaves the thread unnamed. Fails with the system's error when the
    // thread cannot be created (a stack the system cannot give, no resources); `body` has not run
    // then. An exception leaving `body` ends the process (std::terminate), as with std::thread.
    static Result<Thread> start(std::string name, std::size_t stack_bytes,
                                std::function<void()> body);

    // Waits until the body has returned. Everything the body wrote is visible afterwards.
    // Calling it again does nothing.
    void join() noexcept;

    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    ~Thread();

    struct Running;  // the platform's thread and what it runs

  private:
    explicit Thread(std::unique_ptr<Running> running) noexcept;
    std::unique_ptr<Running> running_;
};

}  // namespace os
