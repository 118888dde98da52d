// How a failed creation of the WebView2 environment maps onto the runtime-missing dialog versus
// an ordinary start-up failure, and the error the window build then reports.

#include <gtest/gtest.h>

#include <string>

#include "webshell/win32/environment_failure.hpp"

namespace webshell::win32 {
namespace {

struct FailureCase {
    const char* name;
    HRESULT result;
    EnvironmentFailure kind;
    int code;              // of the reported error
    const char* contains;  // in the reported error's text
};

class EnvironmentFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EnvironmentFailures, MapOntoTheDialogOrAnOrdinaryFailure) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(classify_environment_failure(c.result), c.kind);
    const os::Error error = environment_error(c.result);
    EXPECT_EQ(error.code, c.code);
    EXPECT_NE(error.text.find(c.contains), std::string::npos) << error.text;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EnvironmentFailures,
    ::testing::Values(
        // No runtime installed for this user.
        FailureCase{"FileNotFound", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                    EnvironmentFailure::runtime_missing, 0, "WebView2 Runtime was not found"},
        // The runtime in use was uninstalled.
        FailureCase{"ProductUninstalled", HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED),
                    EnvironmentFailure::runtime_missing, 0, "WebView2 Runtime was not found"},
        // Everything else is an ordinary start-up failure with the system's reason.
        FailureCase{"AccessDenied", E_ACCESSDENIED, EnvironmentFailure::other, ERROR_ACCESS_DENIED,
                    "environment could not be created"},
        FailureCase{"FileExists", HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), EnvironmentFailure::other,
                    ERROR_FILE_EXISTS, "environment could not be created"},
        FailureCase{"PathNotFound", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                    EnvironmentFailure::other, ERROR_PATH_NOT_FOUND,
                    "environment could not be created"},
        FailureCase{"DiskFull", HRESULT_FROM_WIN32(ERROR_DISK_FULL), EnvironmentFailure::other,
                    ERROR_DISK_FULL, "environment could not be created"},
        FailureCase{"Fail", E_FAIL, EnvironmentFailure::other, 0, "(HRESULT 0x80004005)"},
        FailureCase{"NotInitialised", CO_E_NOTINITIALIZED, EnvironmentFailure::other, 0,
                    "(HRESULT 0x800401F0)"},
        FailureCase{"ChangedMode", RPC_E_CHANGED_MODE, EnvironmentFailure::other, 0,
                    "(HRESULT 0x80010106)"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace webshell::win32
