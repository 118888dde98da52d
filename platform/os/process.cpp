#include "os/process.hpp"

#include <utility>

namespace os {

// The record's fields are the same on every platform; what releasing them means (closing the
// Windows handles, nothing on POSIX) is the destructor's business alone.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      process_(std::exchange(other.process_, nullptr)),
      thread_(std::exchange(other.thread_, nullptr)),
      job_(std::exchange(other.job_, nullptr)),
      reaped_(std::exchange(other.reaped_, false)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Child released(std::move(*this));
        pid_ = std::exchange(other.pid_, -1);
        process_ = std::exchange(other.process_, nullptr);
        thread_ = std::exchange(other.thread_, nullptr);
        job_ = std::exchange(other.job_, nullptr);
        reaped_ = std::exchange(other.reaped_, false);
    }
    return *this;
}

long Child::id() const noexcept {
    return pid_;
}

}  // namespace os
