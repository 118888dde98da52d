// A child program for the Windows process tests. It takes no arguments; what it does is read
// from CORVESSA_WINDOWS_TEST_CHILD:
//   command-line:FILE        write its command line, as the system gave it, in UTF-8 to FILE
//   stdout                   write "written by the child\n" to its standard output handle
//   sleep                    sleep for SLEEP, then exit 0
//   grandchild:FILE          start a copy of itself in "sleep" mode, write that copy's process id
//                            to FILE, then sleep for SLEEP
//   hold-instance:NAME:FILE  claim the instance NAME (os::claim_instance), write "claimed" to
//                            FILE, then wait for a request to show itself and exit 0 when one
//                            comes; exit 4 when another process holds the claim
// It exits 0 when it did what it was asked, 2 for an unknown mode, 3 when a write failed and 5
// when a call of the system failed.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "os/single_instance.hpp"

namespace {

// Longer than any test that starts it; the tests end it before.
constexpr std::chrono::minutes SLEEP{10};

constexpr const char* MODE_VARIABLE = "CORVESSA_WINDOWS_TEST_CHILD";

bool write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes `bytes` to a new file, or replaces it; false when that fails.
bool write_file(const std::string& file, std::string_view bytes) {
    const HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool written = write_all(out, bytes);
    CloseHandle(out);
    return written;
}

std::string utf8(std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), needed, nullptr, nullptr);
    return result;
}

int sleep_then_exit() {
    std::this_thread::sleep_for(SLEEP);
    return 0;
}

// A copy of this program in "sleep" mode; its process id is written to `file`.
int start_grandchild(const std::string& file) {
    wchar_t self[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) {
        return 5;
    }
    SetEnvironmentVariableA(MODE_VARIABLE, "sleep");
    std::wstring command_line = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return 5;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (!write_file(file, std::to_string(started.dwProcessId))) {
        return 3;
    }
    return sleep_then_exit();
}

int hold_instance(const std::string& name_and_file) {
    const std::size_t colon = name_and_file.find(':');
    const std::string name = name_and_file.substr(0, colon);
    const std::string file = colon == std::string::npos ? "" : name_and_file.substr(colon + 1);
    auto claim = os::claim_instance(name, {});
    if (!claim) {
        return 5;
    }
    if (!claim.value()) {
        return 4;
    }
    if (!write_file(file, "claimed")) {
        return 3;
    }
    return claim.value()->wait_for_show_request() ? 0 : 5;
}

}  // namespace

int main() {
    const char* value = std::getenv(MODE_VARIABLE);
    const std::string mode = value != nullptr ? value : "";
    if (mode == "stdout") {
        return write_all(GetStdHandle(STD_OUTPUT_HANDLE), "written by the child\n") ? 0 : 3;
    }
    if (mode.starts_with("command-line:")) {
        const std::string file = mode.substr(std::string_view("command-line:").size());
        return write_file(file, utf8(GetCommandLineW())) ? 0 : 3;
    }
    if (mode == "sleep") {
        return sleep_then_exit();
    }
    if (mode.starts_with("grandchild:")) {
        return start_grandchild(mode.substr(std::string_view("grandchild:").size()));
    }
    if (mode.starts_with("hold-instance:")) {
        return hold_instance(mode.substr(std::string_view("hold-instance:").size()));
    }
    return 2;
}
