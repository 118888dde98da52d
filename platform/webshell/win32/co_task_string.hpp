#pragma once

#include <objbase.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "os/win32/wide.hpp"

namespace webshell::win32 {

// A string that the WebView2 runtime allocated for us, freed with CoTaskMemFree.
struct CoTaskMemFreeDeleter {
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreeDeleter>;

// A string that one of the runtime's getters hands out, as it is: `get` calls the getter with the
// place for the string. The string is freed here; empty when the getter fails or gives none.
template <class Get>
std::wstring read_wide_string(Get&& get) {
    wchar_t* raw = nullptr;
    const HRESULT result = get(&raw);
    const CoTaskString text(raw);
    return SUCCEEDED(result) && text ? std::wstring(text.get()) : std::wstring();
}

// The UTF-8 text of a string that one of the runtime's getters hands out: `get` calls the getter
// with the place for the string (`[&](LPWSTR* out) { return args->get_Uri(out); }`). The string is
// freed here; empty when the getter gives none.
template <class Get>
std::string read_string(Get&& get) {
    return os::win32::to_utf8(read_wide_string(std::forward<Get>(get)));
}

}  // namespace webshell::win32
