#include "environment_failure.hpp"

#include "os/win32/hresult.hpp"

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
    return os::win32::error_from_hresult(result, "the WebView2 environment could not be created");
}

}  // namespace webshell::win32
