// Where the webview keeps its files, and carrying over the folders an earlier layout left under
// the program's name: on a scratch folder, with the file operations failing where a case says.

#include "webshell/webview_folders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"

namespace webshell {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // relative path -> content ("/" for a folder)

// What a page leaves in the webview's data folder, in the engine's own layout.
const Tree OLD_FILES{
    {"localstorage", "/"},
    {"localstorage/http_127.0.0.1_8000.localstorage", "saved by a page"},
    {"databases", "/"},
    {"databases/indexeddb", "/"},
    {"databases/indexeddb/v1", "/"},
    {"databases/indexeddb/v1/IndexedDB.sqlite3", "a record"},
    {"cookies.sqlite", "a cookie"},
};
// Shares the folder localstorage with OLD_FILES but holds another file in it, so a merge of the
// two trees would show in a comparison.
const Tree NEW_FILES{{"localstorage", "/"}, {"localstorage/kept.localstorage", "newer"}};
const Tree NOTHING{};
// The key "." stands for the root itself being a file. read_tree reports a file in the same form,
// so the two compare equal.
const Tree A_FILE{{".", "a file of the user's"}};

// Creates a tree on disk. The map is sorted, so a folder such as "databases" comes before the
// entries below it and exists by the time they are written. An empty tree creates nothing, not
// even the root.
void write_tree(const fs::path& root, const Tree& tree) {
    if (tree.empty()) {
        return;
    }
    // Recognised by comparing the whole tree, so another tree with a "." entry would not take this
    // branch.
    if (tree == A_FILE) {
        // Only the parent is created: the root's own path has to stay free for the file.
        fs::create_directories(root.parent_path());
        test_support::write_file(root, A_FILE.at("."));
        return;
    }
    fs::create_directories(root);
    for (const auto& [relative, content] : tree) {
        // "/" marks a folder, so a file in these trees cannot have that single character as its
        // content.
        if (content == "/") {
            fs::create_directories(root / relative);
        } else {
            test_support::write_file(root / relative, content);
        }
    }
}

// The inverse of write_tree, for comparing a folder with an expected tree. A missing root and an
// existing but empty folder both come back as NOTHING, so a comparison with NOTHING does not tell
// them apart.
Tree read_tree(const fs::path& root) {
    // symlink_status looks at the entry itself, so a dangling link at the root is not taken for a
    // free place.
    if (!fs::exists(fs::symlink_status(root))) {
        return NOTHING;
    }
    if (!fs::is_directory(root)) {
        return {{".", test_support::read_file(root)}};
    }
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // generic_string() writes "/" between the parts on Windows too, so the keys match those of
        // the expected trees.
        tree[fs::relative(entry.path(), root).generic_string()] =
            entry.is_directory() ? "/" : test_support::read_file(entry.path());
    }
    return tree;
}

// Selects which file operations operations_with replaces. The three other_file_system values share
// one failing rename and differ in what happens after it.
enum class Fault {
    none,
    rename_fails,                  // permission denied
    other_file_system,             // the folders are on two file systems: the move is a copy
    other_file_system_copy_fails,  // ... and the copy stops half-way
    other_file_system_old_stays,   // ... and the old folder cannot be removed afterwards
};

// One row of the carry-over table: both folders before the call, the fault injected, then both
// folders and the report afterwards.
struct CarryOverCase {
    const char* name;
    Tree old_before;
    Tree new_before;
    Fault fault;
    Tree old_after;
    Tree new_after;
    // Independent of failure: when the old folder cannot be removed after a complete copy, both
    // are true, and both folders hold the files.
    bool moved;
    bool failure;
};

// The rows copy the trees above. Objects in one source file are initialised in the order they are
// defined, so the trees have to stay above this table.
const std::vector<CarryOverCase> CASES{
    {"nothing_old", NOTHING, NOTHING, Fault::none, NOTHING, NOTHING, false, false},
    {"old_only", OLD_FILES, NOTHING, Fault::none, NOTHING, OLD_FILES, true, false},
    {"both_exist", OLD_FILES, NEW_FILES, Fault::none, OLD_FILES, NEW_FILES, false, false},
    {"new_only", NOTHING, NEW_FILES, Fault::none, NOTHING, NEW_FILES, false, false},
    {"old_is_a_file", A_FILE, NOTHING, Fault::none, A_FILE, NOTHING, false, false},
    {"new_is_a_file", OLD_FILES, A_FILE, Fault::none, OLD_FILES, A_FILE, false, false},
    {"move_fails", OLD_FILES, NOTHING, Fault::rename_fails, OLD_FILES, NOTHING, false, true},
    {"other_file_system", OLD_FILES, NOTHING, Fault::other_file_system, NOTHING, OLD_FILES, true,
     false},
    {"other_file_system_copy_fails", OLD_FILES, NOTHING, Fault::other_file_system_copy_fails,
     OLD_FILES, NOTHING, false, true},
    {"other_file_system_old_stays", OLD_FILES, NOTHING, Fault::other_file_system_old_stays,
     OLD_FILES, OLD_FILES, true, true},
};

// Cases are named by their name in test output.
void PrintTo(const CarryOverCase& one, std::ostream* out) {
    *out << one.name;
}

// Starts from the real operations and replaces only those the fault concerns; the others go on
// working on the scratch folder.
FolderOperations operations_with(Fault fault, const fs::path& old_folder) {
    FolderOperations ops = real_folder_operations();
    // A second set for the replacements to fall back on. They capture it by value because they are
    // called after this function has returned.
    const auto real = real_folder_operations();
    switch (fault) {
        case Fault::none:
            break;
        case Fault::rename_fails:
            // Unlike cross_device_link, this error must end the attempt. A copy would succeed
            // here, yet the case expects the new place to stay empty and a failure to be reported.
            ops.rename = [](const fs::path&, const fs::path&) {
                return std::make_error_code(std::errc::permission_denied);
            };
            break;
        case Fault::other_file_system:
        case Fault::other_file_system_copy_fails:
        case Fault::other_file_system_old_stays:
            // Only the old folder lies on another file system; a rename beside the new one works.
            ops.rename = [real, old_folder](const fs::path& from, const fs::path& to) {
                // Only the source is compared, so a finished copy can still be renamed from
                // "webview.incomplete" to its final name.
                return from == old_folder ? std::make_error_code(std::errc::cross_device_link)
                                          : real.rename(from, to);
            };
            break;
    }
    // The replacement leaves real files behind before it reports the error. The case therefore
    // also checks that the partial copy is cleared away, since it expects nothing at the new place
    // and no "webview.incomplete".
    if (fault == Fault::other_file_system_copy_fails) {
        ops.copy_folder = [real](const fs::path& from, const fs::path& to) {
            // Half of it, then the disk is full. File by file: mingw's std::filesystem refuses to
            // copy a folder into one that exists ("File exists").
            fs::create_directories(to / "localstorage");
            for (const auto& entry : fs::directory_iterator(from / "localstorage")) {
                fs::copy_file(entry.path(), to / "localstorage" / entry.path().filename());
            }
            return std::make_error_code(std::errc::no_space_on_device);
        };
    }
    if (fault == Fault::other_file_system_old_stays) {
        ops.remove_all = [real, old_folder](const fs::path& path) {
            // Removing other paths, such as a leftover copy, still works; only the old folder is
            // held.
            return path == old_folder ? std::make_error_code(std::errc::device_or_resource_busy)
                                      : real.remove_all(path);
        };
    }
    return ops;
}

class CarryOverTest : public ::testing::TestWithParam<CarryOverCase> {};

// Each row sets up both folders, runs one carry-over with its fault, then compares the disk as
// well as the report, so a report that does not match what happened fails too.
TEST_P(CarryOverTest, MovesAnOldFolderOnlyIntoAFreePlaceAndNeverLosesIt) {
    const auto& one = GetParam();
    const test_support::TempDir temp;
    const fs::path old_folder = temp.path() / "data" / "corvessa";
    const fs::path new_folder = temp.path() / "data" / "com.corvessa.app" / "webview";
    write_tree(old_folder, one.old_before);
    write_tree(new_folder, one.new_before);

    const std::vector<FolderMove> moves{{old_folder, new_folder}};
    // The faults recognise the old folder by its path, so operations_with must get the same path
    // as the move.
    const CarryOver done = carry_over(moves, operations_with(one.fault, old_folder));

    EXPECT_EQ(read_tree(old_folder), one.old_after);
    EXPECT_EQ(read_tree(new_folder), one.new_after);
    // A move is reported as the pair that was passed in, or not at all; there is no entry for a
    // partial one.
    EXPECT_EQ(done.moved, one.moved ? moves : std::vector<FolderMove>{});
    EXPECT_EQ(done.failures.size(), one.failure ? 1U : 0U);
    for (const auto& failure : done.failures) {
        // The text must name the old folder, which tells a reader of the log which move failed.
        EXPECT_NE(failure.find(old_folder.string()), std::string::npos) << failure;
    }
    // A copy is never left under a temporary name.
    EXPECT_FALSE(fs::exists(temp.path() / "data" / "com.corvessa.app" / "webview.incomplete"));
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CarryOverTest, ::testing::ValuesIn(CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CarryOver, AnIncompleteCopyOfAnEarlierStartIsReplaced) {
    const test_support::TempDir temp;
    const fs::path old_folder = temp.path() / "data" / "corvessa";
    const fs::path new_folder = temp.path() / "data" / "com.corvessa.app" / "webview";
    write_tree(old_folder, OLD_FILES);
    // The leftover holds other files than the old folder. If the new copy were merged into it,
    // kept.localstorage would turn up in the final comparison with OLD_FILES.
    write_tree(temp.path() / "data" / "com.corvessa.app" / "webview.incomplete", NEW_FILES);

    const std::vector<FolderMove> moves{{old_folder, new_folder}};
    // The fault rules out a plain rename, so the files have to go by way of the copy, where the
    // leftover is in the way.
    const CarryOver done = carry_over(moves, operations_with(Fault::other_file_system, old_folder));

    EXPECT_EQ(done.moved, moves);
    EXPECT_TRUE(done.failures.empty());
    EXPECT_EQ(read_tree(new_folder), OLD_FILES);
    EXPECT_FALSE(fs::exists(temp.path() / "data" / "com.corvessa.app" / "webview.incomplete"));
}

// A program named like its identifier had the webview's files in the application's folder, where
// the logs are: that folder is left as it is.
TEST(CarryOver, AFolderThatHoldsTheNewPlaceStaysWhereItIs) {
    const test_support::TempDir temp;
    const fs::path old_folder = temp.path() / "data" / "app";
    // The target lies inside the source, and a folder cannot be moved into itself.
    const fs::path new_folder = old_folder / "webview";
    write_tree(old_folder, OLD_FILES);

    const std::vector<FolderMove> moves{{old_folder, new_folder}};
    const CarryOver done = carry_over(moves);

    EXPECT_TRUE(done.moved.empty());
    ASSERT_EQ(done.failures.size(), 1U);
    // Also shows that no empty "webview" folder was left inside, since read_tree would list it as
    // an entry.
    EXPECT_EQ(read_tree(old_folder), OLD_FILES);
}

// Data and cache are carried over each on its own: one that fails leaves the other moved.
TEST(CarryOver, EachFolderIsCarriedOverOnItsOwn) {
    const test_support::TempDir temp;
    const WebviewFolders now =
        webview_folders(temp.path() / "data", temp.path() / "cache", "com.corvessa.app");
    const fs::path old_data = temp.path() / "data" / "corvessa";
    const fs::path old_cache = temp.path() / "cache" / "corvessa";
    write_tree(old_data, OLD_FILES);
    write_tree(old_cache, NEW_FILES);
    auto ops = real_folder_operations();
    const auto real = real_folder_operations();
    // Only the cache folder's rename fails. Capturing by reference is enough because ops is used
    // only within this test.
    ops.rename = [&](const fs::path& from, const fs::path& to) {
        return from == old_cache ? std::make_error_code(std::errc::read_only_file_system)
                                 : real.rename(from, to);
    };

    // The failing move comes second, so the test also shows that a failure does not undo the move
    // made before it.
    const std::vector<FolderMove> moves{{old_data, now.data}, {old_cache, now.cache}};
    const CarryOver done = carry_over(moves, ops);

    EXPECT_EQ(done.moved, std::vector<FolderMove>{moves[0]});
    ASSERT_EQ(done.failures.size(), 1U);
    EXPECT_NE(done.failures[0].find(old_cache.string()), std::string::npos);
    EXPECT_EQ(read_tree(now.data), OLD_FILES);
    EXPECT_EQ(read_tree(old_cache), NEW_FILES);
}

// Both results are the given base, then the identifier, then "webview". They are compared as
// paths, so the kind of separator does not matter.
TEST(WebviewFolders, LieInTheApplicationsFoldersBesideItsLogs) {
    const auto folders =
        webview_folders("/home/u/.local/share", "/home/u/.cache", "com.corvessa.app");
    EXPECT_EQ(folders.data, fs::path("/home/u/.local/share/com.corvessa.app/webview"));
    EXPECT_EQ(folders.cache, fs::path("/home/u/.cache/com.corvessa.app/webview"));
}

TEST(MovedRecord, NamesEveryFolderMovedAndNothingWhenNoneWas) {
    // Without a move there is no value at all, not an empty text, even when failures were
    // collected.
    EXPECT_EQ(moved_record(CarryOver{}), std::nullopt);
    EXPECT_EQ(moved_record(CarryOver{.moved = {}, .failures = {"a failure"}}), std::nullopt);
    const CarryOver done{.moved = {{"/d/corvessa", "/d/com.corvessa.app/webview"},
                                   {"/c/corvessa", "/c/com.corvessa.app/webview"}},
                         .failures = {}};
    EXPECT_EQ(moved_record(done),
              "moved the webview's folders to the application's own: /d/corvessa to "
              "/d/com.corvessa.app/webview, /c/corvessa to /c/com.corvessa.app/webview");
}

}  // namespace
}  // namespace webshell
