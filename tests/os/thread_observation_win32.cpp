#include <windows.h>

#include "thread_observation.hpp"

namespace os_test {

namespace {
// Missing from mingw-w64's headers, and from systems before Windows 10 version 1607.
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
}  // namespace

std::string current_thread_name() {
    const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR description = nullptr;
    if (get_description == nullptr || FAILED(get_description(GetCurrentThread(), &description))) {
        return {};
    }
    // The names the tests use are ASCII.
    std::string name;
    for (const wchar_t* c = description; *c != L'\0'; ++c) {
        name.push_back(static_cast<char>(*c));
    }
    LocalFree(description);
    return name;
}

std::size_t current_thread_stack_bytes() {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::size_t>(high - low);
}

}  // namespace os_test
