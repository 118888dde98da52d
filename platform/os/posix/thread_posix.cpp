/*
 * Runs a caller's function on a pthread with a given stack size and name. start() puts both in a
 * heap record that the Thread object owns and the new thread reads through a raw pointer. The
 * record must outlive the thread, so the destructor and move assignment join before letting it go.
 */
#include <pthread.h>

#include <cerrno>
#include <string>
#include <utility>

#include "os/thread.hpp"

namespace os {

namespace {

// Linux keeps 15 bytes of a thread's name and refuses longer ones.
constexpr std::size_t MAX_NAME_BYTES = 15;

// Owns pthread attributes for the one thread they create.
class ThreadAttributes {
  public:
    ThreadAttributes() : error_(pthread_attr_init(&attributes_)) {}
    ~ThreadAttributes() {
        if (error_ == 0) {
            pthread_attr_destroy(&attributes_);
        }
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    // 0, or the error number.
    int set_stack_size(std::size_t bytes) {
        // A failed init surfaces here, so start() returns before pthread_create could read
        // uninitialised attributes.
        return error_ != 0 ? error_ : pthread_attr_setstacksize(&attributes_, bytes);
    }
    const pthread_attr_t* get() const { return &attributes_; }

  private:
    pthread_attr_t attributes_{};
    int error_;
};

}  // namespace

struct Thread::Running {
    std::string name;
    std::function<void()> body;
    pthread_t thread{};
    bool joined = false;
};

namespace {

void* thread_main(void* data) noexcept {
    auto& running = *static_cast<Thread::Running*>(data);
    // From inside, so the name is in place before the body runs.
    pthread_setname_np(pthread_self(), running.name.substr(0, MAX_NAME_BYTES).c_str());
    running.body();
    return nullptr;
}

}  // namespace

Result<Thread> Thread::start(std::string name, std::size_t stack_bytes,
                             std::function<void()> body) {
    auto running = std::make_unique<Running>();
    running->name = std::move(name);
    running->body = std::move(body);
    ThreadAttributes attributes;
    if (const int error = attributes.set_stack_size(stack_bytes); error != 0) {
        return error_from_code(error);
    }
    // On failure no thread has the pointer, and the record is freed on return.
    if (const int error =
            pthread_create(&running->thread, attributes.get(), thread_main, running.get());
        error != 0) {
        return error_from_code(error);
    }
    // Moving the unique_ptr leaves the record at the same address, so the running thread's pointer
    // stays valid.
    return Thread(std::move(running));
}

void Thread::join() noexcept {
    // A moved-from Thread has no record; the flag prevents a second pthread_join on the same id,
    // which is undefined.
    if (running_ && !running_->joined) {
        pthread_join(running_->thread, nullptr);
        running_->joined = true;
    }
}

Thread::Thread(std::unique_ptr<Running> running) noexcept : running_(std::move(running)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Blocks until the current body returns, since replacing running_ frees the record that
        // its thread uses.
        join();
        running_ = std::move(other.running_);
    }
    return *this;
}
Thread::~Thread() {
    join();
}

}  // namespace os
