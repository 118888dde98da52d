// Files, folders and error texts on Windows: sharing with other openers, names beyond ASCII,
// the known folder.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "os/files.hpp"
#include "os/result.hpp"
#include "windows_test_support.hpp"

namespace {

using windows_test::Handle;
using windows_test::TempDir;

// The span points into the text without copying it, so the text must outlive the span; the string
// literals used here do.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

// Another program's handle on the file: it reads and lets others read and write, but does not
// share deletion.
Handle open_without_sharing_delete(const std::filesystem::path& path) {
    return Handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Deletes the file while its own handle is open, which Windows permits only when that handle was
// opened with deletion shared. The write that follows shows that the handle stays usable after the
// delete.
TEST(Win32Files, AnOpenLogFileCanBeDeletedAndWrittenOnThroughItsHandle) {
    TempDir dir;
    const auto path = dir.path() / "corvessa.log";
    auto file = os::open_for_append(path);
    ASSERT_TRUE(file.ok()) << os::describe(file.error());
    auto deleted = os::delete_file(path);
    ASSERT_TRUE(deleted.ok()) << os::describe(deleted.error());
    auto written = file.value().write_some(bytes_of("lost line\n"));
    ASSERT_TRUE(written.ok()) << os::describe(written.error());
    EXPECT_EQ(written.value(), 10u);
    // The name may linger until the last handle closes; then it is gone.
    file.value().close();
    EXPECT_FALSE(os::path_exists(path));
    auto reopened = os::open_for_append(path);
    ASSERT_TRUE(reopened.ok()) << os::describe(reopened.error());
    // Zero length shows that this is a new file: the old one had taken 10 bytes.
    EXPECT_EQ(reopened.value().length().value(), 0u);
}

TEST(Win32Files, AHolderThatDoesNotShareDeletionBlocksDeletionUntilItCloses) {
    TempDir dir;
    // Creates the file first, because the holder opens with OPEN_EXISTING and would fail on a
    // missing one.
    const auto path = dir.path() / "corvessa.log";
    { ASSERT_TRUE(os::open_for_append(path).ok()); }
    Handle holder = open_without_sharing_delete(path);
    ASSERT_TRUE(holder.valid());

    // Appending still works beside such a holder; deleting does not.
    auto file = os::open_for_append(path);
    ASSERT_TRUE(file.ok()) << os::describe(file.error());
    // Closed before the delete, so that the holder's handle is the one left to cause the sharing
    // violation.
    file.value().close();
    auto blocked = os::delete_file(path);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().code, ERROR_SHARING_VIOLATION);
    // 32 is the value of ERROR_SHARING_VIOLATION, which the description appends to the system's
    // text.
    EXPECT_EQ(os::describe(blocked.error()), blocked.error().text + " (os error 32)");

    holder.reset();
    auto deleted = os::delete_file(path);
    EXPECT_TRUE(deleted.ok()) << os::describe(deleted.error());
    EXPECT_FALSE(os::path_exists(path));
}

TEST(Win32Files, NamesBeyondAsciiReachTheSystemAsTheirUtf16Form) {
    TempDir dir;
    // The expected name is spelled in UTF-16 escapes, while the folder is created from UTF-8
    // literals. A conversion through the ANSI code page would make the two differ.
    const std::wstring folder_name = L"journal \u00e9 \u00fc \u65e5\u672c";
    const auto folder = dir.path() / u8"journal é ü 日本" / u8"ログ";
    ASSERT_TRUE(os::create_directories(folder).ok());
    auto file = os::open_for_append(folder / u8"corvessa é.log");
    ASSERT_TRUE(file.ok()) << os::describe(file.error());

    WIN32_FIND_DATAW found{};
    // Lists the folder with the wide API directly, so the check on the stored name does not rest
    // on the os functions under test.
    const HANDLE search = FindFirstFileW((dir.path().native() + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::set<std::wstring> names;
    // FindFirstFileW has already filled in the first entry, so it is recorded before the next is
    // asked for. "." and ".." land in the set too, which does no harm, as a single name is looked
    // up.
    do {
        names.insert(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(names.count(folder_name), 1u);
    EXPECT_TRUE(
        os::path_exists(dir.path() / folder_name / L"\u30ed\u30b0" / L"corvessa \u00e9.log"));
}

TEST(Win32Files, CreateDirectoriesAcceptsATrailingSeparatorAndReportsAMissingDrive) {
    TempDir dir;
    // Neither "a" nor "b" exists yet, so the call has to create two levels as well as cope with
    // the final backslash.
    const std::wstring with_separator = (dir.path() / "a" / "b").native() + L"\\";
    auto created = os::create_directories(with_separator);
    EXPECT_TRUE(created.ok()) << os::describe(created.error());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b"));

    // No drive is mapped to this letter in the test prefix.
    auto unreachable = os::create_directories(L"Q:\\corvessa\\logs");
    ASSERT_FALSE(unreachable.ok());
    // Any nonzero code will do; the test does not depend on which error the system picks for a
    // missing drive.
    EXPECT_NE(unreachable.error().code, 0);
}

TEST(Win32Files, LocalAppDataIsTheUsersLocalFolder) {
    auto dir = os::local_app_data_dir();
    ASSERT_TRUE(dir.ok()) << os::describe(dir.error());
    EXPECT_TRUE(std::filesystem::is_directory(dir.value())) << dir.value();
    // Compares the last two parts of the path, since what precedes them depends on the user's
    // profile.
    EXPECT_EQ(dir.value().filename(), "Local");
    EXPECT_EQ(dir.value().parent_path().filename(), "AppData");
}

TEST(Win32Errors, SystemTextsAreDistinctSingleLinesInUtf8) {
    std::set<std::string> texts;
    for (int code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                     ERROR_SHARING_VIOLATION}) {
        const os::Error error = os::error_from_code(code);
        EXPECT_EQ(error.code, code);
        EXPECT_EQ(error.text.find_first_of("\r\n"), std::string::npos) << code;
        // Without an output buffer the call returns the length it would need, and 0 for empty
        // text. MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0 as well, instead of being
        // replaced or dropped silently.
        EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, error.text.data(),
                                      static_cast<int>(error.text.size()), nullptr, 0),
                  0)
            << code;
        texts.insert(error.text);
    }
    // The set drops duplicates, so two codes sharing one generic text would leave fewer than 4.
    EXPECT_EQ(texts.size(), 4u);
    // A code without a message still gets a text.
    EXPECT_FALSE(os::error_from_code(0x2badc0de).text.empty());
}

}  // namespace
