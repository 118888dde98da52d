// Error values and their display form.

#include <gtest/gtest.h>

#include <cctype>

#include "os/result.hpp"

namespace {

TEST(Errors, DescribeAppendsTheCodeOnlyWhenThereIsOne) {
    EXPECT_EQ(os::describe(os::Failure{"resource directory unknown"}),
              "resource directory unknown");
    EXPECT_EQ(os::describe(os::Error{5, "Access is denied."}), "Access is denied. (os error 5)");
    EXPECT_EQ(os::describe(os::Error{-3, "odd"}), "odd (os error -3)");
}

TEST(Errors, ErrorFromCodeCarriesTheCodeAndTheSystemTextWithoutTrailingSpace) {
    for (int code : {2, 5, 13}) {
        const os::Error error = os::error_from_code(code);
        EXPECT_EQ(error.code, code);
        ASSERT_FALSE(error.text.empty()) << code;
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(error.text.back()))) << code;
    }
#ifndef _WIN32
    EXPECT_EQ(os::error_from_code(2).text, "No such file or directory");
    EXPECT_EQ(os::error_from_code(13).text, "Permission denied");
#endif
}

}  // namespace
