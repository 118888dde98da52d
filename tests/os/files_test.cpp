// Files and folders, on every platform.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string_view>

#include "os/files.hpp"
#include "os_test_support.hpp"

namespace {

// Only a view: the text must outlive the returned span.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

// Writes all of `text`, as a caller of write_some must.
void write_all(os::File& file, std::string_view text) {
    // write_some() may take fewer bytes than offered, so the loop offers the rest again. A failed
    // ASSERT leaves this helper but not the calling test, which goes on to its own checks.
    while (!text.empty()) {
        auto written = file.write_some(bytes_of(text));
        ASSERT_TRUE(written.ok()) << os::describe(written.error());
        // Without this, a write that takes nothing would repeat forever.
        ASSERT_GT(written.value(), 0u);
        text.remove_prefix(written.value());
    }
}

TEST(Files, AppendCreatesTheFileAndKeepsWhatIsThere) {
    os_test::TempDir dir;
    const auto path = dir.path() / "app.log";
    {
        // The block ends this File's life before the path is opened again. The second open must
        // then find the 11 bytes of "first line\n" and add 7 to reach 18.
        auto file = os::open_for_append(path);
        ASSERT_TRUE(file.ok()) << os::describe(file.error());
        EXPECT_TRUE(file.value().is_open());
        EXPECT_EQ(file.value().length().value(), 0u);
        write_all(file.value(), "first line\n");
        EXPECT_EQ(file.value().length().value(), 11u);
    }
    {
        auto file = os::open_for_append(path);
        ASSERT_TRUE(file.ok());
        EXPECT_EQ(file.value().length().value(), 11u);
        write_all(file.value(), "second\n");
        EXPECT_EQ(file.value().length().value(), 18u);
    }
    EXPECT_EQ(os_test::read_file(path), "first line\nsecond\n");
}

TEST(Files, TwoWritersAppendWithoutOverwritingEachOther) {
    os_test::TempDir dir;
    const auto path = dir.path() / "shared.log";
    auto first = os::open_for_append(path);
    auto second = os::open_for_append(path);
    ASSERT_TRUE(first.ok() && second.ok());
    write_all(first.value(), "aaa");
    write_all(second.value(), "bbb");
    // The first file last wrote up to offset 3, but the end is now at 6. Writing at its own old
    // position would overwrite "bbb"; append mode puts "ccc" after it.
    write_all(first.value(), "ccc");
    EXPECT_EQ(os_test::read_file(path), "aaabbbccc");
    // This file wrote only 3 of the 9 bytes, so the length must come from the file itself and not
    // from a count of its own writes.
    EXPECT_EQ(second.value().length().value(), 9u);
}

TEST(Files, OpeningInAMissingDirectoryFails) {
    os_test::TempDir dir;
    // Opening creates the file but not its parent folder; callers have to create that first.
    auto file = os::open_for_append(dir.path() / "missing" / "app.log");
    ASSERT_FALSE(file.ok());
#ifdef _WIN32
    EXPECT_EQ(file.error().code, 3);  // ERROR_PATH_NOT_FOUND
#else
    EXPECT_EQ(file.error().code, 2);  // ENOENT
#endif
}

TEST(Files, MovedAndClosedFilesAreClosed) {
    os_test::TempDir dir;
    auto opened = os::open_for_append(dir.path() / "a.log");
    ASSERT_TRUE(opened.ok());
    os::File file = std::move(opened).value();
    // The handle passes to `other`, and `file` must give it up, so that only one of them closes
    // it.
    os::File other = std::move(file);
    EXPECT_FALSE(file.is_open());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(other.is_open());
    other.close();
    EXPECT_FALSE(other.is_open());
    other.close();  // a second close does nothing
    EXPECT_FALSE(os::File().is_open());
}

// The block around the open drops the File at once, because Windows can refuse to delete a file
// that is still open.
TEST(Files, DeleteRemovesAFileAndReportsAMissingOne) {
    os_test::TempDir dir;
    const auto path = dir.path() / "old.log";
    { ASSERT_TRUE(os::open_for_append(path).ok()); }
    EXPECT_TRUE(os::path_exists(path));
    auto deleted = os::delete_file(path);
    EXPECT_TRUE(deleted.ok()) << os::describe(deleted.error());
    EXPECT_FALSE(os::path_exists(path));
    // A file that is already gone counts as a failure, so a caller that does not mind has to check
    // for code 2.
    auto again = os::delete_file(path);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, 2);  // ENOENT / ERROR_FILE_NOT_FOUND
}

// There are three outcomes to tell apart: true when the file moved, false when the target name is
// taken, and an error when the rename itself fails. A taken name is therefore an ordinary result,
// and the source stays in place for another try.
TEST(Files, RenameUnlessTakenNeverReplaces) {
    os_test::TempDir dir;
    const auto from = dir.path() / "from";
    const auto to = dir.path() / "to";
    {
        auto file = os::open_for_append(from);
        ASSERT_TRUE(file.ok());
        write_all(file.value(), "moved");
    }
    {
        auto file = os::open_for_append(to);
        ASSERT_TRUE(file.ok());
        write_all(file.value(), "kept");
    }
    auto taken = os::rename_unless_taken(from, to);
    ASSERT_TRUE(taken.ok()) << os::describe(taken.error());
    EXPECT_FALSE(taken.value());
    EXPECT_TRUE(os::path_exists(from));
    // The sizes tell the contents apart: "kept" has 4 bytes and "moved" has 5.
    EXPECT_EQ(std::filesystem::file_size(to), 4u) << "what was there is untouched";

    const auto free = dir.path() / "free";
    auto moved = os::rename_unless_taken(from, free);
    ASSERT_TRUE(moved.ok()) << os::describe(moved.error());
    EXPECT_TRUE(moved.value());
    EXPECT_FALSE(os::path_exists(from));
    EXPECT_EQ(std::filesystem::file_size(free), 5u);

    auto missing = os::rename_unless_taken(dir.path() / "missing", dir.path() / "elsewhere");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, 2);  // ENOENT / ERROR_FILE_NOT_FOUND
}

TEST(Files, CreateDirectoriesMakesEveryMissingParentAndAcceptsExistingOnes) {
    os_test::TempDir dir;
    const auto nested = dir.path() / "a" / "b" / "c";
    EXPECT_FALSE(os::path_exists(nested));
    auto created = os::create_directories(nested);
    EXPECT_TRUE(created.ok()) << os::describe(created.error());
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // Repeating the call succeeds, so callers need not check for the folder first.
    EXPECT_TRUE(os::create_directories(nested).ok());
    EXPECT_TRUE(os::create_directories(dir.path()).ok());
}

TEST(Files, CreateDirectoriesFailsWhenAFileIsInTheWay) {
    os_test::TempDir dir;
    const auto file = dir.path() / "file";
    { ASSERT_TRUE(os::open_for_append(file).ok()); }
    auto created = os::create_directories(file / "sub");
    ASSERT_FALSE(created.ok());
    // The exact code is left open; there just has to be one, together with a text.
    EXPECT_NE(created.error().code, 0);
    EXPECT_FALSE(created.error().text.empty());
}

TEST(Files, ExecutableDirHoldsTheRunningTestProgram) {
    // The checks below rely on the test program being named os_tests and on the child program
    // being built; renaming either target in the build breaks them.
    auto dir = os::executable_dir();
    ASSERT_TRUE(dir.ok()) << os::describe(dir.error());
    EXPECT_TRUE(dir.value().is_absolute());
#ifdef _WIN32
    EXPECT_TRUE(os::path_exists(dir.value() / "os_tests.exe"));
#else
    EXPECT_TRUE(os::path_exists(dir.value() / "os_tests"));
#endif
    EXPECT_TRUE(os::path_exists(os_test::test_child_path()));
}

TEST(Files, LocalAppDataDirIsAnAbsolutePath) {
    auto dir = os::local_app_data_dir();
    ASSERT_TRUE(dir.ok()) << os::describe(dir.error());
    EXPECT_TRUE(dir.value().is_absolute()) << dir.value();
}

}  // namespace
