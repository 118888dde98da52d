// Starting processes on Windows: the command line, the standard handles, and the launcher's
// message when the backend executable or its folder is missing.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "backend/backend_launch.hpp"
#include "fatal.hpp"
#include "os/files.hpp"
#include "os/process.hpp"
#include "support/test_child.hpp"
#include "windows_test_support.hpp"

namespace {

using windows_test::Handle;
using windows_test::ScopedEnv;
using windows_test::TempDir;

std::filesystem::path test_child_path() {
    return test_support::test_child_path("windows_test_child");
}

int run_to_end(const std::filesystem::path& program) {
    auto child = os::spawn_process(program);
    if (!child) {
        ADD_FAILURE() << "spawn failed: " << os::describe(child.error());
        return -1;
    }
    auto status = child.value().wait();
    if (!status) {
        ADD_FAILURE() << "wait failed: " << os::describe(status.error());
        return -1;
    }
    return status.value();
}

TEST(Win32Spawn, TheCommandLineIsTheQuotedPathAlone) {
    // Spaces would split an unquoted path; the other characters must survive UTF-8 to UTF-16.
    TempDir dir;
    const auto folder = dir.path() / u8"program files é";
    std::filesystem::create_directories(folder);
    const auto program = folder / u8"backend ü 日本.exe";
    std::filesystem::copy_file(test_child_path(), program);
    const auto report = dir.path() / "command-line.txt";

    ScopedEnv mode("CORVESSA_WINDOWS_TEST_CHILD", "command-line:" + report.string());
    ASSERT_EQ(run_to_end(program), 0);
    EXPECT_EQ(windows_test::read_file(report), "\"" + windows_test::utf8(program) + "\"");
}

TEST(Win32Spawn, TheChildWritesToTheShellsStandardOutputHandle) {
    TempDir dir;
    const auto output = dir.path() / "stdout.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle file(CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());

    const HANDLE previous = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file.get());
    int status = -1;
    {
        ScopedEnv mode("CORVESSA_WINDOWS_TEST_CHILD", "stdout");
        auto child = os::spawn_process(test_child_path());
        SetStdHandle(STD_OUTPUT_HANDLE, previous);
        ASSERT_TRUE(child.ok()) << os::describe(child.error());
        auto waited = child.value().wait();
        ASSERT_TRUE(waited.ok());
        status = waited.value();
    }
    file.reset();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(windows_test::read_file(output), "written by the child\n");
}

struct MissingCase {
    const char* name;
    bool backend_folder_exists;
    bool trailing_separator;  // the resource directory ends in a backslash
    int code;                 // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
};

std::ostream& operator<<(std::ostream& out, const MissingCase& c) {
    return out << c.name;
}

class Win32MissingBackend : public testing::TestWithParam<MissingCase> {};

TEST_P(Win32MissingBackend, TheLaunchFailsWithTheQuotedPathAndTheSystemsText) {
    const MissingCase& c = GetParam();
    TempDir dir;
    if (c.backend_folder_exists) {
        std::filesystem::create_directories(dir.path() / "backend");
    }
    std::wstring resource_dir = dir.path().native();
    if (c.trailing_separator) {
        resource_dir += L'\\';
    }

    // Every backslash of the path is doubled inside the quotes, and exactly one separates the
    // resource directory from "backend".
    std::string quoted = "\"";
    for (char ch : windows_test::utf8(dir.path() / "backend" / "corvessa-backend.exe")) {
        quoted += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    }
    quoted += "\"";
    const std::string system_text = os::error_from_code(c.code).text;
    ASSERT_FALSE(system_text.empty());

    try {
        corvessa::spawn_backend(std::filesystem::path(resource_dir));
        FAIL() << "the launch succeeded";
    } catch (const corvessa::FatalError& error) {
        EXPECT_EQ(std::string(error.what()), "failed to start backend at " + quoted + ": " +
                                                 system_text + " (os error " +
                                                 std::to_string(c.code) + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Launches, Win32MissingBackend,
    testing::Values(MissingCase{"missing_file", true, false, ERROR_FILE_NOT_FOUND},
                    MissingCase{"missing_file_trailing_separator", true, true,
                                ERROR_FILE_NOT_FOUND},
                    MissingCase{"missing_folder", false, false, ERROR_PATH_NOT_FOUND}),
    [](const testing::TestParamInfo<MissingCase>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
