#include <windows.h>

#include <tlhelp32.h>  // after windows.h, which it needs

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.hpp"
#include "os/result.hpp"
#include "os/win32/handle.hpp"
#include "os/win32/wide.hpp"

namespace os {

namespace {

using win32::UniqueHandle;

// How often wait_for_tree_end looks at the job while members are still running.
constexpr std::chrono::milliseconds TREE_POLL_INTERVAL{50};
// Room for this many process ids in the first look at a job's members; more are asked for when
// the job holds more.
constexpr std::size_t FIRST_MEMBER_ROOM = 16;

void close_handle(void*& handle) noexcept {
    if (handle != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle));
        handle = nullptr;
    }
}

// The number of the job's processes that have not ended, or nothing when the system will not say.
std::optional<DWORD> active_processes(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr)) {
        return std::nullopt;
    }
    return accounting.ActiveProcesses;
}

// The ids of the job's processes that have not ended; empty when the system will not list them.
std::vector<long> member_ids(HANDLE job) {
    constexpr std::size_t HEADER = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
    std::size_t room = FIRST_MEMBER_ROOM;
    for (;;) {
        // Whole ULONG_PTRs, so that the list is aligned as the system writes it.
        const std::size_t bytes = HEADER + room * sizeof(ULONG_PTR);
        std::vector<ULONG_PTR> buffer((bytes + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR));
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
        const BOOL listed = QueryInformationJobObject(
            job, JobObjectBasicProcessIdList, list,
            static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)), nullptr);
        if (!listed && GetLastError() != ERROR_MORE_DATA) {
            return {};
        }
        if (list->NumberOfProcessIdsInList >= list->NumberOfAssignedProcesses) {
            std::vector<long> ids;
            for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
                ids.push_back(static_cast<long>(list->ProcessIdList[i]));
            }
            return ids;
        }
        room = list->NumberOfAssignedProcesses;
    }
}

// The file name of the program that `process` runs, or empty when the system will not say.
std::string image_file_name(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    // Paths may be longer than MAX_PATH; the longest the system handles is 32767 characters.
    for (;;) {
        DWORD length = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
            path.resize(length);
            return win32::to_utf8(std::filesystem::path(path).filename().native());
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

// The executable's name as the system's process list gives it, for the processes that a program
// of ours may not open (the system's own, another user's).
std::string listed_file_name(DWORD pid) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
        return {};
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == pid) {
            return win32::to_utf8(entry.szExeFile);
        }
    }
    return {};
}

}  // namespace

// Releasing the record only closes our handles: the tree runs on. The job was made without
// kill-on-close, so closing its last handle ends nothing.
Child::~Child() {
    close_handle(process_);
    close_handle(thread_);
    close_handle(job_);
}

Result<void> Child::terminate() {
    if (job_ == nullptr) {
        return error_from_code(ERROR_INVALID_HANDLE);
    }
    const HANDLE job = static_cast<HANDLE>(job_);
    if (TerminateJobObject(job, 1)) {
        return {};
    }
    const DWORD code = GetLastError();
    // Members that end while the call runs may make it fail; an empty job has ended all the
    // same.
    if (active_processes(job) == 0) {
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

std::vector<ProcessName> Child::wait_for_tree_end(std::chrono::milliseconds limit) {
    if (job_ == nullptr) {
        return {};
    }
    const HANDLE job = static_cast<HANDLE>(job_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (active_processes(job) == 0) {
            return {};
        }
        // A member that was starting a process when the tree was ended may have put a new one
        // in the job since: end it too.
        TerminateJobObject(job, 1);
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(TREE_POLL_INTERVAL);
    }
    std::vector<ProcessName> survivors;
    for (const long id : member_ids(job)) {
        survivors.push_back(ProcessName{id, process_name(id)});
    }
    // When the system will not list the members, the root stands for them: it is the one known.
    if (survivors.empty() && active_processes(job).value_or(1) != 0) {
        survivors.push_back(ProcessName{pid_, process_name(pid_)});
    }
    return survivors;
}

bool Child::tree_has(long pid) const {
    if (job_ == nullptr || pid <= 0) {
        return false;
    }
    // Windows answers with the limited query right; Wine asks for the full one.
    for (const DWORD query : {PROCESS_QUERY_LIMITED_INFORMATION, PROCESS_QUERY_INFORMATION}) {
        const UniqueHandle process(
            OpenProcess(query | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
        if (!process || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) {
            return false;  // not there, or no longer running
        }
        BOOL in_job = FALSE;
        if (IsProcessInJob(process.get(), static_cast<HANDLE>(job_), &in_job)) {
            return in_job != FALSE;
        }
    }
    return false;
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

    // Suspended until it is in its job: a process it started before that would be outside the
    // job, out of reach of terminate().
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &started)) {
        return last_error();
    }
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);

    // No kill-on-close limit: a shell killed from outside closes the job's handle, and its
    // backend must then run on, as a plain child process would.
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job || !AssignProcessToJobObject(job.get(), process.get())) {
        // A backend we could not end later must not run at all. It has run none of its own code
        // yet, so ending it here leaves nothing behind.
        const Error error = last_error();
        TerminateProcess(process.get(), 1);
        return error;
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const Error error = last_error();
        TerminateJobObject(job.get(), 1);
        return error;
    }
    return Child(static_cast<long>(started.dwProcessId), process.release(), thread.release(),
                 job.release());
}

std::string process_name(long pid) {
    if (pid <= 0) {
        return {};
    }
    const auto id = static_cast<DWORD>(pid);
    if (const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        process) {
        if (std::string name = image_file_name(process.get()); !name.empty()) {
            return name;
        }
    }
    return listed_file_name(id);
}

std::string executable_file_name(std::string_view stem) {
    return std::string(stem) + ".exe";
}

}  // namespace os
