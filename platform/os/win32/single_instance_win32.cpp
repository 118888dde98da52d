#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "os/result.hpp"
#include "os/single_instance.hpp"
#include "os/win32/handle.hpp"
#include "os/win32/wide.hpp"

namespace os {

namespace {

using win32::UniqueHandle;

// How long a second start keeps asking while the first copy holds the claim but has not yet made
// its event, and how often it asks meanwhile.
constexpr std::chrono::seconds SHOW_REQUEST_PATIENCE{5};
constexpr std::chrono::milliseconds SHOW_REQUEST_RETRY{50};

// The session's namespace: each signed-in user has a copy of their own, and so do two users on
// one machine.
constexpr wchar_t NAMESPACE[] = L"Local\\";
constexpr wchar_t SHOW_SUFFIX[] = L".show";

// The kernel object names of `name`, or the reason it cannot be one: a backslash would name a
// namespace of its own.
Result<std::wstring> object_name(const std::string& name) {
    if (name.empty()) {
        return Failure{"an instance name cannot be empty"};
    }
    if (name.find('\\') != std::string::npos) {
        return Failure{"the instance name \"" + name +
                       "\" has a backslash, which a Windows object name cannot hold"};
    }
    return NAMESPACE + win32::to_wide(name);
}

}  // namespace

// The mutex whose existence is the claim, and the auto-reset event that another start sets to
// ask for the window. The system closes both when the process ends, however it ends.
struct InstanceClaim::Parts {
    UniqueHandle mutex;
    UniqueHandle show_requested;
    bool failed = false;
};

InstanceClaim::InstanceClaim(std::unique_ptr<Parts> parts) noexcept : parts_(std::move(parts)) {}
InstanceClaim::InstanceClaim(InstanceClaim&&) noexcept = default;
InstanceClaim& InstanceClaim::operator=(InstanceClaim&&) noexcept = default;
InstanceClaim::~InstanceClaim() = default;

bool InstanceClaim::wait_for_show_request() {
    if (!parts_ || parts_->failed) {
        return false;
    }
    if (WaitForSingleObject(parts_->show_requested.get(), INFINITE) == WAIT_OBJECT_0) {
        return true;
    }
    parts_->failed = true;
    return false;
}

Result<std::optional<InstanceClaim>> claim_instance(const std::string& name,
                                                    const std::filesystem::path& /*folder*/) {
    auto base = object_name(name);
    if (!base) {
        return base.error();
    }
    // Not owned: the mutex is never waited on. That it exists is the claim, and it exists as
    // long as a process holds a handle to it.
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, base.value().c_str()));
    if (!mutex) {
        return last_error();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Our handle goes at once, so that the name dies with the copy that holds it.
        return std::optional<InstanceClaim>();
    }
    const std::wstring show_name = base.value() + SHOW_SUFFIX;
    UniqueHandle show_requested(CreateEventW(nullptr, FALSE, FALSE, show_name.c_str()));
    if (!show_requested) {
        return last_error();
    }
    auto parts = std::make_unique<InstanceClaim::Parts>();
    parts->mutex = std::move(mutex);
    parts->show_requested = std::move(show_requested);
    return std::optional<InstanceClaim>(InstanceClaim(std::move(parts)));
}

Result<void> ask_instance_to_show(const std::string& name,
                                  const std::filesystem::path& /*folder*/) {
    auto base = object_name(name);
    if (!base) {
        return base.error();
    }
    const std::wstring show_name = base.value() + SHOW_SUFFIX;
    // Windows lets only the program the user is working with take the foreground; this start is
    // that program, and hands the right on to the copy it wakes.
    AllowSetForegroundWindow(ASFW_ANY);
    const auto deadline = std::chrono::steady_clock::now() + SHOW_REQUEST_PATIENCE;
    for (;;) {
        const UniqueHandle show_requested(OpenEventW(EVENT_MODIFY_STATE, FALSE, show_name.c_str()));
        if (show_requested) {
            if (!SetEvent(show_requested.get())) {
                return last_error();
            }
            return {};
        }
        const Error error = last_error();
        // The first copy makes its event just after its claim: until then there is none.
        if (error.code != ERROR_FILE_NOT_FOUND || std::chrono::steady_clock::now() >= deadline) {
            return error;
        }
        std::this_thread::sleep_for(SHOW_REQUEST_RETRY);
    }
}

std::optional<std::filesystem::path> user_runtime_dir() {
    return std::nullopt;
}

}  // namespace os
