#include "environment_failure.hpp"

#include <cstdio>
#include <string>

namespace webshell::win32 {

EnvironmentFailure classify_environment_failure(HRESULT result) noexcept {
    // The loader reports "no runtime found" as ERROR_FILE_NOT_FOUND; a runtime that this program
    // was using and that has since been uninstalled is just as missing to the user.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        result == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)) {
        return EnvironmentFailure::runtime_missing;
    }
    return EnvironmentFailure::other;
}

os::Error environment_error(HRESULT result) {
    if (classify_environment_failure(result) == EnvironmentFailure::runtime_missing) {
        return os::Failure{"the WebView2 Runtime was not found"};
    }
    return hresult_error("the WebView2 environment could not be created", result);
}

os::Error hresult_error(std::string_view what, HRESULT result) {
    std::string text(what);
    text += ": ";
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) {
        // A Win32 error wrapped in an HRESULT: its own code and text.
        const os::Error error = os::error_from_code(HRESULT_CODE(result));
        return os::Error{error.code, text + error.text};
    }
    // Other HRESULTs (E_FAIL, CO_E_NOTINITIALIZED, ...) have message text too, but no OS error
    // code of the kind that os::Error carries.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
    return os::Error{
        0, text + os::error_from_code(static_cast<int>(result)).text + " (HRESULT " + hex + ")"};
}

}  // namespace webshell::win32
