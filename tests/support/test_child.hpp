#pragma once

// Where a test finds a stand-in program that the build places beside the test binary.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "os/files.hpp"
#include "os/process.hpp"

namespace test_support {

// The stand-in program `stem` (".exe" added on Windows) in the test binary's folder. A folder
// that cannot be found fails the test; the bare file name is returned then.
inline std::filesystem::path test_child_path(std::string_view stem) {
    const auto dir = os::executable_dir();
    EXPECT_TRUE(dir.ok()) << "the test binary's folder is unknown";
    const std::string name = os::executable_file_name(stem);
    return dir ? dir.value() / name : std::filesystem::path(name);
}

}  // namespace test_support
