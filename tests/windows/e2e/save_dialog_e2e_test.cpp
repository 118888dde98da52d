// Saving what a page downloads, end to end under Wine: the stand-in runtime raises DownloadStarting
// (a "download" page command) and writes the file at the path the shell leaves it, and the test
// answers the shell's real common Save dialog (Wine's) as a user would, by its controls: the file
// name field, Save, Cancel and the question before a file is replaced.

#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/win32/wide.hpp"
#include "shell_run.hpp"
#include "support/top_level_windows_win32.hpp"
#include "webshell/download_flow.hpp"
#include "windows_test_support.hpp"

namespace windows_e2e {
namespace {

constexpr auto START_LIMIT = 60s;
constexpr auto DIALOG_LIMIT = 30s;
constexpr auto RECORD_LIMIT = 30s;
constexpr auto EXIT_LIMIT = 30s;

const std::string BACKEND = "http://127.0.0.1:8000";
// What the stand-in writes for a download, and half of it for one that fails.
const std::string CONTENT = "written by the stand-in runtime\n";

using windows_test::read_file;
using windows_test::utf8;
using windows_test::write_file;

std::filesystem::path downloads_folder() {
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &raw);
    std::filesystem::path folder = SUCCEEDED(result) && raw != nullptr ? raw : L"";
    CoTaskMemFree(raw);
    return folder;
}

// A control's text, asked of the control itself: GetWindowTextW does not ask a window of another
// process.
std::string window_text(HWND window) {
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return os::win32::to_utf8(text);
}

// The shell's visible dialog boxes (class #32770).
std::vector<HWND> dialogs_of(DWORD process) {
    std::vector<HWND> found;
    for (const HWND window : test_support::top_level_windows_of(process)) {
        if (IsWindowVisible(window) && test_support::window_class(window) == L"#32770") {
            found.push_back(window);
        }
    }
    return found;
}

// The Save dialog: the shell's dialog with a file name field.
HWND file_name_field(HWND dialog) {
    for (const int id : {cmb13, edt1}) {
        if (HWND field = GetDlgItem(dialog, id)) {
            return field;
        }
    }
    return nullptr;
}

HWND wait_for_save_dialog(const ShellRun& shell) {
    HWND found = nullptr;
    wait_until(
        [&] {
            for (HWND dialog : dialogs_of(shell.pid())) {
                if (file_name_field(dialog) != nullptr) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        DIALOG_LIMIT);
    return found;
}

// Another dialog of the shell over the Save dialog: the question before replacing a file.
HWND wait_for_question(const ShellRun& shell, HWND save_dialog) {
    HWND found = nullptr;
    wait_until(
        [&] {
            for (HWND dialog : dialogs_of(shell.pid())) {
                if (dialog != save_dialog && GetDlgItem(dialog, IDYES) != nullptr) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        DIALOG_LIMIT);
    return found;
}

void press(HWND dialog, int button) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

void type_file_name(HWND dialog, const std::filesystem::path& path) {
    SendMessageW(file_name_field(dialog), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(path.wstring().c_str()));
}

bool wait_for_record(const ShellRun& shell, const std::string& record) {
    return wait_until([&] { return shell.log().find(record) != std::string::npos; }, RECORD_LIMIT);
}

bool gone(HWND window) {
    return wait_until([&] { return !IsWindow(window) || !IsWindowVisible(window); }, DIALOG_LIMIT);
}

// Every file in `folder`, with its content.
std::set<std::pair<std::string, std::string>> files_in(const std::filesystem::path& folder) {
    std::set<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.emplace(utf8(entry.path().filename()), read_file(entry.path()));
    }
    return files;
}

// A file name of this run's own in the shared Downloads folder.
std::string unique_name(const std::string& stem, const std::string& extension) {
    std::random_device random;
    return stem + "-" + std::to_string(random()) + extension;
}

class SaveDialogEndToEnd : public ::testing::Test {
  protected:
    // The page starts a download of `url` that is cancelled at once, without a dialog, and
    // recorded as refused for `reason`.
    void expect_refused_at_once(const std::string& url, const std::string& name,
                                const std::string& reason) {
        const std::size_t before = shell_.events().size();
        ASSERT_TRUE(shell_.page("download " + url + " " + name));
        const auto events = shell_.events();
        EXPECT_EQ(
            std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(before),
                                     events.end()),
            (std::vector<std::string>{"download-starting " + url, "download-cancelled " + url}));
        EXPECT_TRUE(
            wait_for_record(shell_, "[WARN] download of " + url + " refused: " + reason + "\n"))
            << shell_.log();
    }

    void SetUp() override {
        ASSERT_TRUE(shell_.started());
        ASSERT_TRUE(wait_until(
            [&] { return shell_.has_event("navigation-completed " + BACKEND + "/ success=1"); },
            START_LIMIT))
            << shell_.out() << shell_.err();
        std::filesystem::create_directories(downloads_folder());
    }
    void TearDown() override {
        shell_.request_close();
        EXPECT_TRUE(shell_.wait_for_exit(EXIT_LIMIT).has_value());
    }

    ShellRun shell_;
    windows_test::TempDir chosen_{"corvessa-save"};
};

// The dialog offers the suggested name, cut to a plain name, in the Downloads folder: accepted as
// it is, the file is saved there; typed elsewhere, it goes there. No temporary file stays.
TEST_F(SaveDialogEndToEnd, TheFileIsWrittenWhereTheUserChose) {
    const std::string name = unique_name("thesis", ".odt");
    ASSERT_TRUE(shell_.page("download " + BACKEND + "/dl ..\\..\\" + name));
    HWND dialog = wait_for_save_dialog(shell_);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    EXPECT_EQ(window_text(file_name_field(dialog)), name);
    press(dialog, IDOK);
    const auto in_downloads = downloads_folder() / os::win32::to_wide(name);
    ASSERT_TRUE(wait_for_record(
        shell_, "[INFO] download of " + BACKEND + "/dl saved to " + utf8(in_downloads) + "\n"))
        << shell_.log();
    EXPECT_TRUE(gone(dialog));
    EXPECT_EQ(read_file(in_downloads), CONTENT);
    // The runtime was given a temporary name beside the chosen one, never the file itself.
    const std::filesystem::path temporary =
        downloads_folder() / os::win32::to_wide("." + name + ".part");
    EXPECT_TRUE(shell_.has_event("download-started " + utf8(temporary) + " ui=0"));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    std::filesystem::remove(in_downloads);

    ASSERT_TRUE(shell_.page("download " + BACKEND + "/dl thesis.odt"));
    dialog = wait_for_save_dialog(shell_);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    const auto chosen = chosen_.path() / "my thesis.odt";
    type_file_name(dialog, chosen);
    press(dialog, IDOK);
    ASSERT_TRUE(
        wait_for_record(shell_, "download of " + BACKEND + "/dl saved to " + utf8(chosen) + "\n"))
        << shell_.log();
    EXPECT_EQ(files_in(chosen_.path()),
              (std::set<std::pair<std::string, std::string>>{{"my thesis.odt", CONTENT}}));
}

// A file of the chosen name: the dialog asks first; "No" leaves it and the dialog open, "Yes"
// replaces it.
TEST_F(SaveDialogEndToEnd, AnExistingFileIsReplacedOnlyAfterTheUserSaysSo) {
    const auto chosen = chosen_.path() / "report.csv";
    write_file(chosen, "the user's report\n");
    ASSERT_TRUE(shell_.page("download " + BACKEND + "/report report.csv"));
    HWND dialog = wait_for_save_dialog(shell_);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    type_file_name(dialog, chosen);
    press(dialog, IDOK);
    HWND question = wait_for_question(shell_, dialog);
    ASSERT_NE(question, nullptr) << "no question before replacing the file";
    press(question, IDNO);
    EXPECT_TRUE(gone(question));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(read_file(chosen), "the user's report\n");
    type_file_name(dialog, chosen);
    press(dialog, IDOK);
    question = wait_for_question(shell_, dialog);
    ASSERT_NE(question, nullptr) << "no question the second time";
    press(question, IDYES);
    ASSERT_TRUE(wait_for_record(
        shell_, "download of " + BACKEND + "/report saved to " + utf8(chosen) + "\n"))
        << shell_.log();
    EXPECT_EQ(files_in(chosen_.path()),
              (std::set<std::pair<std::string, std::string>>{{"report.csv", CONTENT}}));
}

// Cancel writes nothing: the runtime is told to cancel, before it wrote anything. Downloads of
// the backend and of another port of its host alike (another host's never ask:
// AFrameOfAnotherHostOpensNoDialog).
TEST_F(SaveDialogEndToEnd, CancelWritesNothing) {
    bool first = true;
    for (const std::string& url :
         std::vector<std::string>{BACKEND + "/report.pdf", "http://127.0.0.1:9000/setup.exe"}) {
        SCOPED_TRACE(url);
        if (!first) {
            // After a cancel the page's downloads wait, here without user input, for the pause to
            // end (AfterACancelThePageWaits).
            std::this_thread::sleep_for(webshell::CANCELLED_DIALOG_PAUSE +
                                        std::chrono::milliseconds(500));
        }
        first = false;
        ASSERT_TRUE(shell_.page("download " + url));
        HWND dialog = wait_for_save_dialog(shell_);
        ASSERT_NE(dialog, nullptr) << "no Save dialog";
        press(dialog, IDCANCEL);
        ASSERT_TRUE(wait_for_record(shell_, "[INFO] download of " + url +
                                                " not saved: the user cancelled the Save dialog\n"))
            << shell_.log();
        ASSERT_TRUE(wait_until([&] { return shell_.has_event("download-cancelled " + url); },
                               RECORD_LIMIT));
        EXPECT_TRUE(shell_.has_event("download-starting " + url));
    }
    for (const auto& event : shell_.events()) {
        EXPECT_FALSE(event.starts_with("download-started")) << event;
    }
}

// After the user cancels, the page's next download is cancelled at once without a dialog, and
// recorded: a page cannot reopen the dialog as soon as it is closed.
TEST_F(SaveDialogEndToEnd, AfterACancelThePageWaits) {
    ASSERT_TRUE(shell_.page("download " + BACKEND + "/dl first.txt"));
    HWND dialog = wait_for_save_dialog(shell_);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    press(dialog, IDCANCEL);
    ASSERT_TRUE(wait_for_record(shell_, "[INFO] download of " + BACKEND +
                                            "/dl not saved: the user cancelled the Save dialog\n"))
        << shell_.log();
    expect_refused_at_once(BACKEND + "/dl-binary", "second.bin",
                           "the user cancelled this page's Save dialog moments ago");
    EXPECT_TRUE(dialogs_of(shell_.pid()).empty());
}

// One dialog at a time: a download while it is open is cancelled at once and recorded.
TEST_F(SaveDialogEndToEnd, ASecondDownloadWhileTheDialogIsOpenIsRefused) {
    ASSERT_TRUE(shell_.page("download " + BACKEND + "/dl first.txt"));
    HWND dialog = wait_for_save_dialog(shell_);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    expect_refused_at_once(BACKEND + "/dl-binary", "second.bin",
                           "another download's Save dialog is open");
    EXPECT_EQ(dialogs_of(shell_.pid()).size(), 1u);
    const auto chosen = chosen_.path() / "first.txt";
    type_file_name(dialog, chosen);
    press(dialog, IDOK);
    ASSERT_TRUE(
        wait_for_record(shell_, "download of " + BACKEND + "/dl saved to " + utf8(chosen) + "\n"))
        << shell_.log();
    EXPECT_EQ(files_in(chosen_.path()),
              (std::set<std::pair<std::string, std::string>>{{"first.txt", CONTENT}}));
}

// Only the window's page, and its frames of its own host, ask the user: a download from a frame
// of another host is refused without a dialog.
TEST_F(SaveDialogEndToEnd, AFrameOfAnotherHostOpensNoDialog) {
    expect_refused_at_once("http://localhost:8000/dl", "report.csv",
                           "it comes from another host than the window's page");
    EXPECT_TRUE(dialogs_of(shell_.pid()).empty());
    // The page's own downloads still ask.
    ASSERT_TRUE(shell_.page("download " + BACKEND + "/dl first.txt"));
    HWND dialog = wait_for_save_dialog(shell_);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    press(dialog, IDCANCEL);
    EXPECT_TRUE(gone(dialog));
}

// A transfer that fails leaves no partial file, even where the runtime leaves its half, and a
// file of the chosen name as it was.
TEST_F(SaveDialogEndToEnd, AFailedTransferLeavesNoPartialFile) {
    const auto chosen = chosen_.path() / "broken.csv";
    write_file(chosen, "the user's own broken.csv\n");
    ASSERT_TRUE(shell_.page("download " + BACKEND + "/dl-broken broken.csv fail"));
    HWND dialog = wait_for_save_dialog(shell_);
    ASSERT_NE(dialog, nullptr) << "no Save dialog";
    type_file_name(dialog, chosen);
    press(dialog, IDOK);
    HWND question = wait_for_question(shell_, dialog);
    ASSERT_NE(question, nullptr) << "no question before replacing the file";
    press(question, IDYES);
    ASSERT_TRUE(wait_for_record(shell_, "[WARN] download of " + BACKEND + "/dl-broken to " +
                                            utf8(chosen) +
                                            " failed: the network failed; nothing was written\n"))
        << shell_.log();
    EXPECT_TRUE(
        shell_.has_event("download-interrupted " + utf8(chosen_.path() / ".broken.csv.part")));
    EXPECT_EQ(files_in(chosen_.path()), (std::set<std::pair<std::string, std::string>>{
                                            {"broken.csv", "the user's own broken.csv\n"}}));
}

}  // namespace
}  // namespace windows_e2e
