/*
 * Builds Error values from Win32 codes and HRESULTs, all taking their text from one FormatMessageW
 * lookup.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "os/result.hpp"
#include "os/win32/hresult.hpp"
#include "os/win32/wide.hpp"

namespace os {

namespace {

// The system's message text for `code`, with the trailing line break and spaces that the
// message table carries removed.
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own allocation in `buffer`, hence
    // the cast of its address.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return "Unknown error " + std::to_string(code);
    }
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r' ||
                             text.back() == L'\n')) {
        text.remove_suffix(1);
    }
    // Copied before LocalFree, because `text` only views the system's buffer.
    std::string result = win32::to_utf8(text);
    LocalFree(buffer);
    return result;
}

}  // namespace

Error error_from_code(int code) {
    return Error{code, system_message(static_cast<DWORD>(code))};
}

Error last_error() {
    return error_from_code(static_cast<int>(GetLastError()));
}

Error win32::error_from_hresult(HRESULT result, std::string_view what) {
    const std::string prefix = what.empty() ? std::string() : std::string(what) + ": ";
    // For example, 0x80070005 has the Win32 facility and code 5, so it becomes error 5 with that
    // code's text.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
        const Error error = error_from_code(HRESULT_CODE(result));
        return Error{error.code, prefix + error.text};
    }
    // Needs 11 bytes: "0x", eight digits and the terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
    // Going through Failure leaves the code 0, so describe() adds no "(os error N)" after the
    // HRESULT.
    return Failure{prefix + system_message(static_cast<DWORD>(result)) + " (HRESULT " + hex + ")"};
}

}  // namespace os
