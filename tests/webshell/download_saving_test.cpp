// What a download may write, the same for every engine: the name the Save dialog offers, the
// temporary file beside the chosen one, putting it in place, one dialog at a time, and the
// records.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/file_contents.hpp"
#include "support/temp_dir.hpp"
#include "webshell/download_saving.hpp"

namespace webshell {
namespace {

using test_support::read_file;
using test_support::write_file;

struct NameCase {
    std::string suggested;
    std::string offered;
};

// The suggested name, short and in plain characters, as test lists show it ('?' for the others).
void PrintTo(const NameCase& c, std::ostream* out) {
    // Counted in bytes, so a two-byte letter shows as two question marks. The full size printed
    // after it tells apart names with the same start: the two cases built on LONG_STEM both show
    // 24 letters, but have 304 and 341 bytes.
    constexpr std::size_t SHOWN = 24;
    std::string shown;
    for (const char ch : c.suggested.substr(0, SHOWN)) {
        // The cast matters: std::isalnum is undefined for negative values other than EOF, which
        // bytes from 0x80 up become where char is signed.
        const bool plain = std::isalnum(static_cast<unsigned char>(ch)) != 0 ||
                           std::string_view("./ -_").find(ch) != std::string_view::npos;
        shown += plain ? ch : '?';
    }
    *out << "'" << shown << (c.suggested.size() > SHOWN ? "...'" : "'") << " of "
         << c.suggested.size() << " bytes";
}

// These constants must stay above NAME_CASES: objects in one file are initialised in order of
// definition, and the table copies them while it is built.
const std::string LONG_STEM(300, 'a');
const std::string LONG_EXTENSION(40, 'x');
// 127 two-byte letters and one more: the cut falls inside a letter.
const std::string LONG_ACCENTED = [] {
    std::string text;
    // 128 letters of two bytes make 256. With ".csv" taking 4 of the 255 bytes, 251 are left for
    // the stem, an odd number, so the 126th letter does not fit whole. The expected stem is 250
    // bytes, or 125 letters, and the name 254.
    for (int i = 0; i < 128; ++i) {
        text += "\xc3\xa9";
    }
    return text;
}();

// A hex escape runs on through every hex digit after it, so the literal has to stop after \xbc:
// the "be" of "ber" would otherwise become part of it. Invalid input is replaced byte by byte,
// three bytes giving three underscores. A 40-letter extension counts as too long to keep, so the
// stem alone fills the 255 bytes.
const std::vector<NameCase> NAME_CASES{
    {"report.csv", "report.csv"},
    {"Bericht \xc3\xbc"
     "ber 2026.pdf",
     "Bericht \xc3\xbc"
     "ber 2026.pdf"},
    // A path, as a page or server may send it, leaves only its last component.
    {"/etc/passwd", "passwd"},
    {"../../.bashrc", "bashrc"},
    {"..\\..\\Windows\\system.ini", "system.ini"},
    {"C:\\Users\\me\\notes.txt", "notes.txt"},
    {"dir/", "download"},
    {"a/b\\c.txt", "c.txt"},
    // Nothing usable is left: the fallback.
    {"", "download"},
    {".", "download"},
    {"..", "download"},
    {"...", "download"},
    {"   ", "download"},
    {"\t\n", "download"},
    // No hidden files, no trailing dots or spaces.
    {".profile", "profile"},
    {"  spaced.txt  ", "spaced.txt"},
    {"name.txt.", "name.txt"},
    // Control characters go; characters Windows refuses become an underscore.
    {"line\nbreak\r.txt", "linebreak.txt"},
    {"tab\there\x7f.txt", "tabhere.txt"},
    {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
    // Windows device names, with or without an extension, in any case.
    {"CON", "_CON"},
    {"nul.txt", "_nul.txt"},
    {"Com1.csv", "_Com1.csv"},
    {"lpt9", "_lpt9"},
    {"console.txt", "console.txt"},
    {"COM10.txt", "COM10.txt"},
    // Nothing that changes the direction the name shows in: "invoice\u202Efdp.exe" would show as
    // "invoiceexe.pdf".
    {"invoice\u202Efdp.exe", "invoicefdp.exe"},
    {"\u202Aa\u202Bb\u202Cc\u202Dd\u202E.txt", "abcd.txt"},
    {"\u2066a\u2067b\u2068c\u2069.txt", "abc.txt"},
    {"a\u200Eb\u200Fc\u061Cd.txt", "abcd.txt"},
    {"\u202E", "download"},
    {"\u05D0\u05D1.txt", "\u05D0\u05D1.txt"},  // right-to-left letters themselves stay
    // Bytes that are not UTF-8 become underscores.
    {"caf\xe9.txt", "caf_.txt"},
    {"\xc0\xaf.txt", "__.txt"},
    {"\xed\xa0\x80.txt", "___.txt"},
    // Too long: cut to the limit, the extension kept when short, a letter never cut in two.
    {LONG_STEM + ".csv", std::string(251, 'a') + ".csv"},
    {LONG_STEM + "." + LONG_EXTENSION, std::string(255, 'a')},
    {LONG_ACCENTED + ".csv", LONG_ACCENTED.substr(0, 250) + ".csv"},
};

class EachSuggestedName : public ::testing::TestWithParam<NameCase> {};

// Besides the exact name, every case is held to the general rules, so a new row whose expected
// name breaks one of them fails even if the function agrees with it.
TEST_P(EachSuggestedName, IsOfferedAsOnePlainName) {
    const NameCase& c = GetParam();
    const std::string offered = offered_file_name(c.suggested);
    EXPECT_EQ(offered, c.offered);
    EXPECT_FALSE(offered.empty());
    EXPECT_LE(offered.size(), MAX_FILE_NAME_BYTES);
    EXPECT_EQ(offered.find_first_of("/\\"), std::string::npos);
    EXPECT_NE(offered.front(), '.');
}

INSTANTIATE_TEST_SUITE_P(DownloadSaving, EachSuggestedName, ::testing::ValuesIn(NAME_CASES));

// `taken` plays the part of the folder's contents; an empty `temporary` means that no free name
// may be found.
struct TemporaryCase {
    const char* name;
    std::filesystem::path destination;
    std::set<std::filesystem::path> taken;
    std::optional<std::filesystem::path> temporary;
};

void PrintTo(const TemporaryCase& c, std::ostream* out) {
    *out << c.name;
}

// The names tried for r.csv: the unnumbered one and 1 to 99, a hundred in all. With the whole set
// taken the search must give up; one that went on to 100 would find a free name and fail the case.
std::set<std::filesystem::path> every_candidate() {
    std::set<std::filesystem::path> taken{"/d/.r.csv.part"};
    for (int i = 1; i < 100; ++i) {
        taken.insert("/d/.r.csv." + std::to_string(i) + ".part");
    }
    return taken;
}

// In the long cases the dot, a stem of 246 minus ENGINE_SUFFIX_ROOM letters and ".part" come to
// 252 bytes minus that room, which leaves three more, as many as ".99" would take. The 239-letter
// name would give 245 bytes uncut, within 255 by itself, and is held to the same stem length so
// that the engine's suffix still fits.
const std::vector<TemporaryCase> TEMPORARY_CASES{
    {"free", "/d/r.csv", {}, "/d/.r.csv.part"},
    {"the first is taken", "/d/r.csv", {"/d/.r.csv.part"}, "/d/.r.csv.1.part"},
    {"the first two are taken",
     "/d/r.csv",
     {"/d/.r.csv.part", "/d/.r.csv.1.part"},
     "/d/.r.csv.2.part"},
    {"the destination itself is no candidate", "/d/r.csv", {"/d/r.csv"}, "/d/.r.csv.part"},
    {"every one is taken", "/d/r.csv", every_candidate(), std::nullopt},
    // With room for the engine's own working name beside it (WebKit adds ".wkdownload").
    {"a long name stays one file name",
     "/d/" + std::string(255, 'b'),
     {},
     "/d/." + std::string(255 - 9 - ENGINE_SUFFIX_ROOM, 'b') + ".part"},
    {"a name just below the limit too",
     "/d/" + std::string(239, 'b'),
     {},
     "/d/." + std::string(255 - 9 - ENGINE_SUFFIX_ROOM, 'b') + ".part"},
};

class EachDestination : public ::testing::TestWithParam<TemporaryCase> {};

TEST_P(EachDestination, GetsAHiddenTemporaryFileBesideIt) {
    const TemporaryCase& c = GetParam();
    // The function asks about each candidate through the callback, so the cases need no files on
    // disk and the folder /d need not exist.
    const auto temporary = temporary_download_path(
        c.destination, [&](const std::filesystem::path& path) { return c.taken.contains(path); });
    EXPECT_EQ(temporary, c.temporary);
    if (temporary) {
        EXPECT_EQ(temporary->parent_path(), c.destination.parent_path());
        EXPECT_LE(temporary->filename().string().size() + ENGINE_SUFFIX_ROOM, MAX_FILE_NAME_BYTES);
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadSaving, EachDestination, ::testing::ValuesIn(TEMPORARY_CASES));

TEST(DownloadSaving, ACompleteDownloadReplacesTheChosenFile) {
    const test_support::TempDir dir;
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing file" : "a new file");
        const auto destination = dir.path() / "report.csv";
        const auto temporary = dir.path() / ".report.csv.part";
        if (existing) {
            write_file(destination, "the user's old report\n");
        }
        write_file(temporary, "a,b\n1,2\n");
        // With true as the third argument the file at the destination is overwritten; the next
        // test passes false and gets a free name beside it instead.
        const auto placed = put_download_in_place(temporary, destination, true);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed.value(), destination);
        EXPECT_EQ(read_file(destination), "a,b\n1,2\n");
        EXPECT_FALSE(std::filesystem::exists(temporary));
        std::filesystem::remove(destination);
    }
}

TEST(DownloadSaving, AFileThatAppearedAtTheChosenPathIsKeptAndTheDownloadGoesBesideIt) {
    // `there` lists the files present before the download is put in place, each of which must keep
    // its own text; `saved` is the name the download must end up under.
    struct Case {
        const char* name;
        std::string chosen;
        std::vector<std::string> there;  // appeared meanwhile
        std::string saved;
    };
    // With ".csv" this name has 254 bytes and fits, but " (1)" would bring it to 258. The stem is
    // therefore cut to 247 letters, which with the 8 bytes of " (1).csv" makes exactly 255. The
    // number and the extension survive, and the stem pays for them.
    const std::string long_stem(250, 'r');
    for (const Case& c : std::vector<Case>{
             {"nothing there", "report.csv", {}, "report.csv"},
             {"the chosen name taken", "report.csv", {"report.csv"}, "report (1).csv"},
             {"the first beside taken too",
              "report.csv",
              {"report.csv", "report (1).csv"},
              "report (2).csv"},
             {"no extension", "notes", {"notes"}, "notes (1)"},
             {"a long name stays one file name",
              long_stem + ".csv",
              {long_stem + ".csv"},
              long_stem.substr(0, 255 - 8) + " (1).csv"},
         }) {
        SCOPED_TRACE(c.name);
        const test_support::TempDir folder;
        for (const auto& name : c.there) {
            write_file(folder.path() / name, "another program's " + name);
        }
        const auto temporary = folder.path() / ".part";
        write_file(temporary, "the download");
        const auto placed = put_download_in_place(temporary, folder.path() / c.chosen, false);
        ASSERT_TRUE(placed) << os::describe(placed.error());
        EXPECT_EQ(placed.value(), folder.path() / c.saved);
        EXPECT_EQ(read_file(placed.value()), "the download");
        EXPECT_FALSE(std::filesystem::exists(temporary));
        for (const auto& name : c.there) {
            EXPECT_EQ(read_file(folder.path() / name), "another program's " + name);
        }
    }
}

TEST(DownloadSaving, ADownloadThatCannotBePutInPlaceLeavesNothingAndTheUsersFileAlone) {
    const test_support::TempDir dir;
    // A folder of the chosen name cannot be replaced by a file.
    const auto destination = dir.path() / "taken";
    std::filesystem::create_directory(destination);
    // A file inside makes the folder non-empty, so neither renaming a file over it nor a plain
    // remove can succeed, and its text shows afterwards that the contents were left alone.
    write_file(destination / "inside.txt", "the user's\n");
    const auto temporary = dir.path() / ".taken.part";
    write_file(temporary, "half");
    const auto result = put_download_in_place(temporary, destination, true);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().code, 0);
    // The temporary file goes on failure too, so the caller has nothing left to clean up.
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(read_file(destination / "inside.txt"), "the user's\n");
}

TEST(DownloadSaving, APartialDownloadIsDiscardedAndAMissingOneIsNoError) {
    const test_support::TempDir dir;
    const auto temporary = dir.path() / ".report.csv.part";
    write_file(temporary, "half");
    discard_partial_download(temporary);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    // The second call finds no file. A caller may thus discard without first asking whether the
    // download got as far as creating one.
    discard_partial_download(temporary);
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

// A turn is an object whose lifetime keeps the gate shut: take() gives one when no other is out
// and nothing otherwise, and destroying it opens the gate again.
TEST(DownloadSaving, OneSaveDialogAtATime) {
    SaveDialogGate gate;
    EXPECT_FALSE(gate.dialog_open());
    {
        auto first = gate.take();
        ASSERT_TRUE(first);
        EXPECT_TRUE(gate.dialog_open());
        EXPECT_FALSE(gate.take());
        // The turn moves with the download it belongs to.
        auto moved = std::move(*first);
        // Destroys the moved-from turn, which no longer holds the gate. Releasing the gate here
        // would let a second dialog open while the first download still has its turn.
        first.reset();
        EXPECT_TRUE(gate.dialog_open());
        EXPECT_FALSE(gate.take());
    }
    EXPECT_FALSE(gate.dialog_open());
    auto next = gate.take();
    ASSERT_TRUE(next);
    // A turn assigned over another ends the turn it held and carries its own gate with it.
    SaveDialogGate other_gate;
    auto other = other_gate.take();
    ASSERT_TRUE(other);
    *next = std::move(*other);
    EXPECT_FALSE(gate.dialog_open());
    EXPECT_TRUE(other_gate.dialog_open());
    // Needed before the test ends: locals are destroyed in reverse order, so other_gate goes
    // before `next`, and a turn still held there would outlive its gate.
    next.reset();
    EXPECT_FALSE(other_gate.dialog_open());
}

// A turn cannot be taken from a temporary gate, which would be gone before the turn.
template <typename Gate>
concept TakesFromTemporary = requires {
    std::declval<Gate&&>().take();
};
static_assert(!TakesFromTemporary<SaveDialogGate>);
// The counterpart on a named gate: without it the assertion above would also hold if take() did
// not exist at all.
static_assert(requires(SaveDialogGate & gate) { gate.take(); });

struct RecordCase {
    const char* name;
    DownloadRecord record;
    DownloadRecord expected;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

// 14 bytes of prefix and 300 letters, 314 in all. The record keeps the first 200, which are the
// prefix and 186 letters, and puts three dots after them.
const std::string DATA_URL = "data:text/csv," + std::string(300, 'x');

// What the user decided, a saved or a cancelled download, is logged as info; refusals and failures
// are warnings. An empty destination drops the whole " to ..." part of the failure text rather
// than leaving a gap in it.
const std::vector<RecordCase> RECORD_CASES{
    {"saved",
     download_saved("http://127.0.0.1:8000/dl", "/home/u/Downloads/thesis.odt"),
     {PlatformLogLevel::info,
      "download of http://127.0.0.1:8000/dl saved to /home/u/Downloads/thesis.odt"}},
    {"refused while a dialog is open",
     download_refused("http://127.0.0.1:8000/dl", DownloadRefusal::dialog_open),
     {PlatformLogLevel::warn,
      "download of http://127.0.0.1:8000/dl refused: another download's Save dialog is open"}},
    {"refused without a window",
     download_refused("http://127.0.0.1:8000/dl", DownloadRefusal::no_window),
     {PlatformLogLevel::warn,
      "download of http://127.0.0.1:8000/dl refused: it comes from no window of the shell"}},
    {"refused without a temporary name",
     download_refused("http://127.0.0.1:8000/dl", DownloadRefusal::no_temporary_name),
     {PlatformLogLevel::warn,
      "download of http://127.0.0.1:8000/dl refused: no temporary name "
      "is free beside the chosen file"}},
    {"refused when the engine cannot follow it",
     download_refused("http://127.0.0.1:8000/dl", DownloadRefusal::not_tracked),
     {PlatformLogLevel::warn,
      "download of http://127.0.0.1:8000/dl refused: the web engine gives no way to follow it"}},
    {"cancelled",
     download_not_chosen("http://127.0.0.1:8000/dl"),
     {PlatformLogLevel::info,
      "download of http://127.0.0.1:8000/dl not saved: the user cancelled the Save dialog"}},
    {"failed",
     download_failed("http://127.0.0.1:8000/dl", "/home/u/r.csv", "the connection was lost"),
     {PlatformLogLevel::warn,
      "download of http://127.0.0.1:8000/dl to /home/u/r.csv failed: the "
      "connection was lost; nothing was written"}},
    {"failed before a destination was chosen",
     download_failed("http://127.0.0.1:8000/dl", "", "the connection was lost"),
     {PlatformLogLevel::warn,
      "download of http://127.0.0.1:8000/dl failed: the connection was "
      "lost; nothing was written"}},
    {"a long address is cut",
     download_not_chosen(DATA_URL),
     {PlatformLogLevel::info, "download of " + DATA_URL.substr(0, 200) +
                                  "... not saved: the user cancelled the Save dialog"}},
};

class EachRecord : public ::testing::TestWithParam<RecordCase> {};

// Level and text are compared together, so a record with the right words at the wrong level fails
// too.
TEST_P(EachRecord, SaysWhatCameOfTheDownload) {
    EXPECT_EQ(GetParam().record, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(DownloadSaving, EachRecord, ::testing::ValuesIn(RECORD_CASES));

}  // namespace
}  // namespace webshell
