// Error values and their display form.

#include <gtest/gtest.h>

#include <cctype>

#include "os/result.hpp"

#ifdef _WIN32
#include <windows.h>

#include "os/win32/hresult.hpp"
#endif

namespace {

// An error built from text alone shows just that text. A code is added in parentheses with its
// sign kept, so -3 is not mistaken for "no code".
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
        // Windows system messages usually end in a line break, which would split a log line. The
        // cast is needed because isspace() is undefined for negative char values.
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(error.text.back()))) << code;
    }
#ifndef _WIN32
    EXPECT_EQ(os::error_from_code(2).text, "No such file or directory");
    EXPECT_EQ(os::error_from_code(13).text, "Permission denied");
#endif
}

#ifdef _WIN32
TEST(Errors, AnHResultGivesTheWin32ErrorItWrapsOrItsOwnTextWithoutACode) {
    // HRESULT_FROM_WIN32 packs the Win32 code into the low 16 bits; the conversion has to unpack
    // it and put the given context before the system text.
    const os::Error wrapped =
        os::win32::error_from_hresult(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "the folder");
    EXPECT_EQ(wrapped.code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(wrapped.text, "the folder: " + os::error_from_code(ERROR_ACCESS_DENIED).text);

    const os::Error own = os::win32::error_from_hresult(E_FAIL);
    EXPECT_EQ(own.code, 0) << "E_FAIL is no OS error code";
    EXPECT_TRUE(own.text.ends_with(" (HRESULT 0x80004005)")) << own.text;
    // No context was passed, so no separator may be left at the front.
    EXPECT_FALSE(own.text.starts_with(":")) << own.text;
}
#endif

}  // namespace
