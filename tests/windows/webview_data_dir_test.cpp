// The webview's profile folder lives under the local application-data folder, beside the logs.

#include <gtest/gtest.h>

#include "os/files.hpp"
#include "webshell/win32/webview_data_dir.hpp"

namespace webshell::win32 {
namespace {

TEST(WebviewDataDir, IsTheApplicationsFolderUnderLocalAppDataBesideTheLogs) {
    const auto base = os::local_app_data_dir();
    ASSERT_TRUE(base.ok());
    const auto dir = webview_data_dir("com.corvessa.app");
    ASSERT_TRUE(dir.ok()) << dir.error().text;
    EXPECT_EQ(dir.value(), base.value() / "com.corvessa.app" / "webview");
    EXPECT_EQ(dir.value().parent_path() / "logs", base.value() / "com.corvessa.app" / "logs");

    const auto executable = os::executable_dir();
    ASSERT_TRUE(executable.ok());
    EXPECT_NE(dir.value().parent_path().parent_path(), executable.value());
}

TEST(WebviewDataDir, KeepsNonAsciiIdentifiersIntact) {
    const auto base = os::local_app_data_dir();
    ASSERT_TRUE(base.ok());
    const auto dir = webview_data_dir("com.caf\xc3\xa9.app");
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir.value(), base.value() / L"com.caf\u00e9.app" / "webview");
}

}  // namespace
}  // namespace webshell::win32
