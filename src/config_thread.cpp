#include "config_thread.hpp"

#include <pthread.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "os/result.hpp"

namespace corvessa {

namespace {

// What the configuration thread is given and hands back; the creating thread reads it only after
// joining, so it needs no lock.
struct ConfigJob {
    const std::function<webshell::Config()>& build;
    std::optional<webshell::Config> config;
    std::string failure;
};

void* config_thread_main(void* data) noexcept {
    auto& job = *static_cast<ConfigJob*>(data);
    pthread_setname_np(pthread_self(), CONFIG_THREAD_NAME);
    // Nothing may leave a thread's start routine: a defect in the compiled-in constants surfaces
    // as FatalError and goes back to the UI thread, which ends the process.
    try {
        job.config = job.build();
    } catch (const std::exception& error) {
        job.failure = error.what();
    } catch (...) {
        job.failure = "an unknown error was raised";
    }
    return nullptr;
}

// Owns pthread attributes for the one thread they create.
class ThreadAttributes {
  public:
    ThreadAttributes() : initialised_(pthread_attr_init(&attributes_) == 0) {}
    ~ThreadAttributes() {
        if (initialised_) {
            pthread_attr_destroy(&attributes_);
        }
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    // 0, or the error number.
    int set_stack_size(std::size_t bytes) {
        return initialised_ ? pthread_attr_setstacksize(&attributes_, bytes) : EAGAIN;
    }
    pthread_attr_t* get() { return &attributes_; }

  private:
    pthread_attr_t attributes_{};
    bool initialised_;
};

std::string thread_failure(int error_number) {
    return "creating a thread with an 8 MiB stack failed: " +
           os::describe(os::error_from_code(error_number));
}

}  // namespace

ConfigThreadOutcome build_on_config_thread(const std::function<webshell::Config()>& build) {
    ConfigJob job{build, std::nullopt, {}};
    // std::thread cannot set a stack size: pthread attributes can.
    ThreadAttributes attributes;
    if (const int error = attributes.set_stack_size(CONFIG_THREAD_STACK_BYTES); error != 0) {
        return thread_failure(error);
    }
    pthread_t thread{};
    if (const int error = pthread_create(&thread, attributes.get(), config_thread_main, &job);
        error != 0) {
        return thread_failure(error);
    }
    pthread_join(thread, nullptr);
    if (!job.config) {
        return "building the configuration failed: " + job.failure;
    }
    return std::move(*job.config);
}

}  // namespace corvessa
