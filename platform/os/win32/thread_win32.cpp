#include <windows.h>

#include <string>
#include <utility>

#include "os/thread.hpp"
#include "wide.hpp"

namespace os {

struct Thread::Running {
    std::string name;
    std::function<void()> body;
    HANDLE thread = nullptr;
    bool joined = false;
};

namespace {

// SetThreadDescription exists from Windows 10 version 1607 on and is missing from mingw-w64's
// headers: looked up at run time, and a system without it leaves the thread unnamed.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

void name_current_thread(const std::string& name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    const auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description != nullptr) {
        set_description(GetCurrentThread(), win32::to_wide(name).c_str());
    }
}

DWORD WINAPI thread_main(LPVOID data) noexcept {
    auto& running = *static_cast<Thread::Running*>(data);
    name_current_thread(running.name);
    running.body();
    return 0;
}

}  // namespace

Result<Thread> Thread::start(std::string name, std::size_t stack_bytes,
                             std::function<void()> body) {
    auto running = std::make_unique<Running>();
    running->name = std::move(name);
    running->body = std::move(body);
    // A reservation, not a commitment: the stack's pages are committed as it grows, as for the
    // main thread.
    running->thread = CreateThread(nullptr, stack_bytes, thread_main, running.get(),
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (running->thread == nullptr) {
        return last_error();
    }
    return Thread(std::move(running));
}

void Thread::join() noexcept {
    if (running_ && !running_->joined) {
        WaitForSingleObject(running_->thread, INFINITE);
        CloseHandle(running_->thread);
        running_->joined = true;
    }
}

Thread::Thread(std::unique_ptr<Running> running) noexcept : running_(std::move(running)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        join();
        running_ = std::move(other.running_);
    }
    return *this;
}
Thread::~Thread() {
    join();
}

}  // namespace os
