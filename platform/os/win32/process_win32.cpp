#include <windows.h>

#include <filesystem>
#include <string>

#include "os/process.hpp"
#include "os/result.hpp"

namespace os {

namespace {

void close_handle(void*& handle) noexcept {
    if (handle != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle));
        handle = nullptr;
    }
}

bool has_ended(HANDLE process) noexcept {
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

}  // namespace

// Releasing the record only closes our handles: the process runs on.
Child::~Child() {
    close_handle(process_);
    close_handle(thread_);
}

Result<void> Child::terminate() {
    if (process_ == nullptr) {
        return error_from_code(ERROR_INVALID_HANDLE);
    }
    const HANDLE process = static_cast<HANDLE>(process_);
    if (has_ended(process)) {
        return {};
    }
    if (TerminateProcess(process, 1)) {
        return {};
    }
    const DWORD code = GetLastError();
    // A process that ends between the check above and the call refuses the termination with
    // "access denied"; it has ended all the same.
    if (code == ERROR_ACCESS_DENIED && has_ended(process)) {
        return {};
    }
    return error_from_code(static_cast<int>(code));
}

Result<int> Child::wait() {
    if (process_ == nullptr) {
        return error_from_code(ERROR_INVALID_HANDLE);
    }
    const HANDLE process = static_cast<HANDLE>(process_);
    if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) {
        return last_error();
    }
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process, &exit_code)) {
        return last_error();
    }
    reaped_ = true;
    return static_cast<int>(exit_code);
}

Result<Child> spawn_process(const std::filesystem::path& program) {
    const std::wstring application = program.native();
    // The child sees its own path as its only argument, quoted so that spaces in it do not split
    // it. CreateProcessW may write into the command line, so it must be a buffer of our own.
    std::wstring command_line = L"\"" + application + L"\"";

    // The child gets the shell's standard handles exactly as they are, even when a windowed
    // shell has none; inheritance has to be on for them to reach it. Every other handle the
    // shell opens is created non-inheritable.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);

    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &started)) {
        return last_error();
    }
    return Child(static_cast<long>(started.dwProcessId), started.hProcess, started.hThread);
}

std::string executable_file_name(std::string_view stem) {
    return std::string(stem) + ".exe";
}

}  // namespace os
