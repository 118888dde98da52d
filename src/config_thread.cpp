#include "config_thread.hpp"

#include <pthread.h>

#include <exception>
#include <memory>
#include <utility>

#include "fatal.hpp"

namespace corvessa {
namespace {

struct ThreadWork {
    std::function<webshell::Config()> build;
    ConfigOutcome outcome;
};

void* config_thread_main(void* arg) {
    auto* work = static_cast<ThreadWork*>(arg);
    pthread_setname_np(pthread_self(), CONFIG_THREAD_NAME);
    try {
        work->outcome.config = work->build();
    } catch (const std::exception& e) {
        work->outcome.error = e.what();
    } catch (...) {
        work->outcome.error = "unknown error";
    }
    return nullptr;
}

// pthread attributes, destroyed with the object.
class ThreadAttributes {
  public:
    ThreadAttributes() { ok_ = pthread_attr_init(&attr_) == 0; }
    ~ThreadAttributes() {
        if (ok_) {
            pthread_attr_destroy(&attr_);
        }
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    bool set_stack_size(std::size_t bytes) {
        return ok_ && pthread_attr_setstacksize(&attr_, bytes) == 0;
    }
    const pthread_attr_t* get() const { return &attr_; }

  private:
    pthread_attr_t attr_{};
    bool ok_ = false;
};

}  // namespace

std::optional<ConfigOutcome> build_on_config_thread(std::function<webshell::Config()> build) {
    // std::thread cannot be given a stack size, so the thread is a plain pthread; it is always
    // joined before this function returns.
    ThreadAttributes attributes;
    if (!attributes.set_stack_size(CONFIG_THREAD_STACK_BYTES)) {
        return std::nullopt;
    }
    auto work = std::make_unique<ThreadWork>();
    work->build = std::move(build);
    pthread_t thread{};
    if (pthread_create(&thread, attributes.get(), config_thread_main, work.get()) != 0) {
        return std::nullopt;
    }
    pthread_join(thread, nullptr);
    return std::move(work->outcome);
}

}  // namespace corvessa
