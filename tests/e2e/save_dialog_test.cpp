// Saving what a page offers for download: the real shell shows the system's Save dialog, which
// the test answers as a user would, with the keyboard (xdotool), and the files that end up in
// the user's folders are checked. The demo backend's save page starts each download when told
// to (CORVESSA_DEMO_SAVE).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "shell_output.hpp"
#include "support/file_contents.hpp"

namespace corvessa::e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

constexpr char DIALOG_TITLE[] = "Save File";
constexpr char BACKEND[] = "http://127.0.0.1:8000";
// What the demo backend's /dl sends, under the name "thesis.odt".
constexpr char THESIS[] = "written by the backend's page\n";
constexpr auto KEY_TIMEOUT = std::chrono::milliseconds(30s);

std::string reported(const std::string& line) {
    return "demo-backend: page-call " + line + "\n";
}

// Every file under `folder` with its content, by relative path.
std::map<std::string, std::string> files_in(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] =
                read_file(entry.path());
        }
    }
    return files;
}

class SaveDialogEndToEnd : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!find_program("xdotool")) {
            GTEST_SKIP() << "answering the Save dialog needs xdotool "
                            "(tools/install-deps.sh --test installs it)";
        }
        // The user's Downloads folder, as the desktop names it.
        std::filesystem::create_directories(downloads());
        std::filesystem::create_directories(home() / ".config");
        write_file(home() / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    }

    std::filesystem::path home() const { return temp() / "home"; }
    std::filesystem::path downloads() const { return home() / "Downloads"; }

    // Starts the shell on the save page and waits for the page.
    void start() {
        auto& shell = start_shell({.env = {{"CORVESSA_DEMO_SAVE", "1"}}});
        ASSERT_TRUE(x().wait_for_window("Corvessa", WINDOW_TIMEOUT)) << shell.output(Stream::err);
        ASSERT_TRUE(shell.wait_for_text(Stream::out, reported("page loaded"), PAINT_TIMEOUT))
            << shell.output(Stream::out);
    }

    // Has the page start a download ("go /dl", "link /dl-binary notes.txt"; see save_page.hpp).
    void order(const std::string& what) {
        std::string query;
        for (const char c : what) {
            query += c == ' ' ? std::string("%20") : std::string(1, c);
        }
        ASSERT_EQ(http_status_in_shell_namespace(
                      std::string(BACKEND) + "/api/next-download?order=" + query, "POST"),
                  204);
        ASSERT_TRUE(shell().wait_for_text(Stream::out, reported("starting " + what), PAINT_TIMEOUT))
            << shell().output(Stream::out);
    }

    WindowId wait_for_dialog() {
        const auto dialog = x().wait_for_window(DIALOG_TITLE, WINDOW_TIMEOUT);
        if (!dialog) {
            ADD_FAILURE() << "no Save dialog appeared";
            return 0;
        }
        return *dialog;
    }

    bool dialog_gone() {
        return wait_until([&] { return x().find_windows(DIALOG_TITLE).empty(); }, KEY_TIMEOUT,
                          LOG_POLL_INTERVAL);
    }

    // Runs xdotool against the test's X server.
    void xdotool(std::vector<std::string> args) {
        SpawnOptions options;
        options.argv = {"xdotool"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.env = current_environment();
        set_env(options.env, "DISPLAY", display());
        const auto result = run_to_end(options, KEY_TIMEOUT);
        ASSERT_TRUE(result.status.exited_with(0)) << "xdotool failed: " << result.err;
    }

    // Gives `window` the keyboard, as a window manager would when it is shown.
    void focus(WindowId window) { xdotool({"windowfocus", "--sync", std::to_string(window)}); }

    // Types `path` over the name in the dialog's name field and accepts it.
    void choose(WindowId dialog, const std::filesystem::path& path) {
        focus(dialog);
        xdotool({"key", "--clearmodifiers", "ctrl+a"});
        xdotool({"type", "--delay", "30", path.string()});
        xdotool({"key", "Return"});
    }

    void press(WindowId window, const std::string& key) {
        focus(window);
        xdotool({"key", key});
    }

    // Waits for a record of the shell that holds `text` on its standard output and in its log.
    bool wait_for_record_text(const std::string& text) {
        return shell().wait_for_text(Stream::out, text, PAINT_TIMEOUT) &&
               wait_until([&] { return read_log().find(text) != std::string::npos; }, PAINT_TIMEOUT,
                          LOG_POLL_INTERVAL);
    }
};

// The file goes where the user types, with what the server sent; nothing else is left beside it.
TEST_F(SaveDialogEndToEnd, TheFileIsWrittenWhereTheUserChose) {
    start();
    order("go /dl");
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    const auto chosen = temp() / "chosen" / "my thesis.odt";
    std::filesystem::create_directories(chosen.parent_path());
    choose(dialog, chosen);
    ASSERT_TRUE(wait_for_record_text("[INFO] download of " + std::string(BACKEND) +
                                     "/dl saved to " + chosen.string() + "\n"))
        << shell().output(Stream::out);
    EXPECT_TRUE(dialog_gone());
    EXPECT_EQ(files_in(chosen.parent_path()),
              (std::map<std::string, std::string>{{"my thesis.odt", THESIS}}));
    EXPECT_TRUE(files_in(downloads()).empty());
}

// The dialog starts in the Downloads folder with the name that the server or the link suggests:
// accepting it as it is saves there under that name.
struct SuggestedCase {
    const char* order;
    const char* url;
    const char* name;
    const char* content_start;
};

const std::vector<SuggestedCase> SUGGESTED_CASES{
    {"go /dl", "/dl", "thesis.odt", THESIS},
    {"link /dl-binary notes.txt", "/dl-binary", "notes.txt", "\x7f\x7f\x7f\x7f"},
    {"link /dl-binary ../../escape.txt", "/dl-binary", "escape.txt", "\x7f\x7f\x7f\x7f"},
};

TEST_F(SaveDialogEndToEnd, TheDialogOffersTheSuggestedNameInTheDownloadsFolder) {
    start();
    for (const auto& c : SUGGESTED_CASES) {
        SCOPED_TRACE(c.order);
        order(c.order);
        const WindowId dialog = wait_for_dialog();
        ASSERT_NE(dialog, 0u);
        press(dialog, "Return");
        const auto saved = downloads() / c.name;
        ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) + c.url +
                                         " saved to " + saved.string() + "\n"))
            << shell().output(Stream::out);
        EXPECT_TRUE(dialog_gone());
        EXPECT_TRUE(read_file(saved).starts_with(c.content_start));
    }
    std::vector<std::string> names;
    for (const auto& [name, content] : files_in(home())) {
        if (!name.starts_with(".config") && !name.starts_with(".cache")) {
            names.push_back(name);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Downloads/escape.txt", "Downloads/notes.txt",
                                               "Downloads/thesis.odt"}));
}

// An existing file of the chosen name: the dialog asks before replacing it. "No" leaves it as it
// was and the dialog open; "replace" writes the download over it.
TEST_F(SaveDialogEndToEnd, AnExistingFileIsReplacedOnlyAfterTheUserSaysSo) {
    write_file(downloads() / "thesis.odt", "the user's thesis\n");
    start();
    order("go /dl");
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    x().watch_top_level_windows();
    press(dialog, "Return");
    // The question: a window of its own over the dialog.
    std::optional<WindowId> question;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& created : x().created_top_level_windows()) {
                if (created.mapped && created.id != dialog && x().window_exists(created.id) &&
                    created.size.width > 100) {
                    question = created.id;
                    return true;
                }
            }
            return false;
        },
        WINDOW_TIMEOUT, LOG_POLL_INTERVAL))
        << "no question before replacing the file";
    EXPECT_EQ(read_file(downloads() / "thesis.odt"), "the user's thesis\n");
    // Cancel: back to the dialog, the file untouched.
    press(*question, "Escape");
    ASSERT_TRUE(
        wait_until([&] { return !x().window_exists(*question); }, KEY_TIMEOUT, LOG_POLL_INTERVAL));
    EXPECT_FALSE(x().find_windows(DIALOG_TITLE).empty());
    EXPECT_EQ(read_file(downloads() / "thesis.odt"), "the user's thesis\n");
    // Again, and replace.
    x().watch_top_level_windows();
    press(dialog, "Return");
    question.reset();
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& created : x().created_top_level_windows()) {
                if (created.mapped && created.id != dialog && x().window_exists(created.id) &&
                    created.size.width > 100) {
                    question = created.id;
                    return true;
                }
            }
            return false;
        },
        WINDOW_TIMEOUT, LOG_POLL_INTERVAL));
    press(*question, "alt+r");
    ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) + "/dl saved to " +
                                     (downloads() / "thesis.odt").string() + "\n"))
        << shell().output(Stream::out);
    EXPECT_EQ(files_in(downloads()), (std::map<std::string, std::string>{{"thesis.odt", THESIS}}));
}

// Cancel writes nothing, and says so in the log.
TEST_F(SaveDialogEndToEnd, CancelWritesNothing) {
    write_file(downloads() / "thesis.odt", "the user's thesis\n");
    const auto before = files_in(home());
    start();
    order("go /dl");
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    press(dialog, "Escape");
    ASSERT_TRUE(wait_for_record_text("[INFO] download of " + std::string(BACKEND) +
                                     "/dl not saved: the user cancelled the Save dialog\n"))
        << shell().output(Stream::out);
    EXPECT_TRUE(dialog_gone());
    // The web engine's cache and settings folders are its own.
    const auto users_own = [](std::map<std::string, std::string> files) {
        std::erase_if(files, [](const auto& file) {
            return file.first.starts_with(".cache") || file.first.starts_with(".config");
        });
        return files;
    };
    EXPECT_EQ(users_own(files_in(home())), users_own(before));
}

// One dialog at a time: a download that comes while it is open is refused and recorded; the one
// that asked goes on.
TEST_F(SaveDialogEndToEnd, ASecondDownloadWhileTheDialogIsOpenIsRefused) {
    start();
    order("go /dl");
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    order("link /dl-binary notes.txt");
    ASSERT_TRUE(
        wait_for_record_text("[WARN] download of " + std::string(BACKEND) +
                             "/dl-binary refused: another download's Save dialog is open\n"))
        << shell().output(Stream::out);
    EXPECT_EQ(x().find_windows(DIALOG_TITLE).size(), 1u);
    press(dialog, "Return");
    ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) + "/dl saved to " +
                                     (downloads() / "thesis.odt").string() + "\n"))
        << shell().output(Stream::out);
    EXPECT_EQ(files_in(downloads()), (std::map<std::string, std::string>{{"thesis.odt", THESIS}}));
}

// A page that offers a download every half second gets no dialog again once the user cancelled
// one, until the user acts in the page or the pause ends, and its refusals are recorded at most
// once a second, each saying how many went unrecorded before it.
TEST_F(SaveDialogEndToEnd, APageThatKeepsOfferingDownloadsCannotLoopTheDialog) {
    start();
    order("repeat /dl-binary 500");
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    press(dialog, "Escape");
    ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) +
                                     "/dl-binary not saved: the user cancelled the Save dialog\n"));
    ASSERT_TRUE(dialog_gone());
    const std::string refused = "[WARN] download of " + std::string(BACKEND) +
                                "/dl-binary refused: the user cancelled this page's Save dialog "
                                "moments ago";
    // The page keeps offering; a refusal recorded after others says how many it stands for.
    EXPECT_TRUE(wait_until(
        [&] {
            EXPECT_TRUE(x().find_windows(DIALOG_TITLE).empty()) << "a dialog during the pause";
            return shell().output(Stream::out).find(refused + " (and ") != std::string::npos;
        },
        KEY_TIMEOUT, LOG_POLL_INTERVAL))
        << shell().output(Stream::out);
    order("stop");
    // Whatever the last offer left open is closed before the shell is.
    for (const WindowId open : x().find_windows(DIALOG_TITLE)) {
        press(open, "Escape");
    }
    EXPECT_TRUE(dialog_gone());
    EXPECT_TRUE(files_in(downloads()).empty());
}

// Only the window's page and its frames of its own host ask the user: a frame of another host that
// offers a download opens no dialog, and the refusal is recorded.
TEST_F(SaveDialogEndToEnd, AFrameOfAnotherHostOpensNoDialog) {
    start();
    order("frame http://localhost:8000/dl");
    ASSERT_TRUE(
        wait_for_record_text("[WARN] download of http://localhost:8000/dl refused: it "
                             "comes from another host than the window's page\n"))
        << shell().output(Stream::out);
    EXPECT_TRUE(x().find_windows(DIALOG_TITLE).empty());
    // A frame of the page's own host asks.
    order("frame /dl");
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    press(dialog, "Escape");
    ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) +
                                     "/dl not saved: the user cancelled the Save dialog\n"))
        << shell().output(Stream::out);
    EXPECT_TRUE(files_in(downloads()).empty());
}

// A transfer that breaks off leaves no partial file, under the chosen name or any other, and
// leaves a file of that name as it was.
TEST_F(SaveDialogEndToEnd, AFailedTransferLeavesNoPartialFile) {
    write_file(downloads() / "broken.csv", "the user's own broken.csv\n");
    start();
    order("go /dl-broken");
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    const auto chosen = temp() / "chosen" / "broken.csv";
    std::filesystem::create_directories(chosen.parent_path());
    choose(dialog, chosen);
    ASSERT_TRUE(wait_for_record_text("[WARN] download of " + std::string(BACKEND) +
                                     "/dl-broken to " + chosen.string() + " failed: "))
        << shell().output(Stream::out);
    EXPECT_NE(read_log().find("; nothing was written\n"), std::string::npos) << read_log();
    EXPECT_TRUE(files_in(chosen.parent_path()).empty());
    EXPECT_EQ(files_in(downloads()),
              (std::map<std::string, std::string>{{"broken.csv", "the user's own broken.csv\n"}}));
}

// A name as long as a file name may be saves: the engine's own working name for the temporary file
// stays within the limit too.
TEST_F(SaveDialogEndToEnd, ANameOfTwoHundredAndFiftyBytesSaves) {
    start();
    const std::string name = std::string(246, 'n') + ".txt";
    order("link /dl-binary " + name);
    const WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    press(dialog, "Return");
    const auto saved = downloads() / name;
    ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) +
                                     "/dl-binary saved to " + saved.string() + "\n"))
        << shell().output(Stream::out);
    EXPECT_TRUE(read_file(saved).starts_with("\x7f\x7f\x7f\x7f"));
    EXPECT_EQ(files_in(downloads()).size(), 1u);
}

// A page cannot reopen the dialog as soon as the user cancels it: its next download is refused
// without a dialog, until the user clicks in the page.
TEST_F(SaveDialogEndToEnd, AfterACancelThePageWaitsForTheUser) {
    start();
    order("go /dl");
    WindowId dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    press(dialog, "Escape");
    ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) +
                                     "/dl not saved: the user cancelled the Save dialog\n"));
    ASSERT_TRUE(dialog_gone());
    order("link /dl-binary notes.txt");
    ASSERT_TRUE(wait_for_record_text(
        "[WARN] download of " + std::string(BACKEND) +
        "/dl-binary refused: the user cancelled this page's Save dialog moments ago\n"))
        << shell().output(Stream::out);
    EXPECT_TRUE(x().find_windows(DIALOG_TITLE).empty());
    // The user clicks in the page: it may ask again.
    const auto window = x().wait_for_window("Corvessa", WINDOW_TIMEOUT);
    ASSERT_TRUE(window);
    xdotool({"mousemove", "--window", std::to_string(*window), "5", "5"});
    xdotool({"click", "1"});
    order("link /dl-binary notes.txt");
    dialog = wait_for_dialog();
    ASSERT_NE(dialog, 0u);
    press(dialog, "Return");
    ASSERT_TRUE(wait_for_record_text("download of " + std::string(BACKEND) +
                                     "/dl-binary saved to " + (downloads() / "notes.txt").string() +
                                     "\n"))
        << shell().output(Stream::out);
}

}  // namespace
}  // namespace corvessa::e2e
