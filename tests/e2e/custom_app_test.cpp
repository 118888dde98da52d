// The shell built as another application ("Acme Notes", tests/packaging/build_custom_app.sh):
// its Debian package unpacked into a scratch root and started through its link in usr/bin. The
// window carries the build's title, class and icon, shows the build's own backend's page (a
// Python server, not the demo backend), and the log goes to the build's identifier's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/wait.hpp"
#include "support/desktop_entry.hpp"
#include "support/file_contents.hpp"

namespace corvessa::e2e {
namespace {

using test_support::desktop_entry_value;

constexpr auto UNPACK_TIMEOUT = std::chrono::milliseconds(60s);

// What the build's options set (build_custom_app.sh).
constexpr const char* APP_NAME = "acme-notes";
constexpr const char* APP_TITLE = "Acme Notes";
constexpr const char* APP_IDENTIFIER = "com.acme.notes";
constexpr const char* BACKEND_ENTRY = "notes-server";
// The icon's one colour and the backend page's background.
constexpr Rgb ICON_COLOUR = Rgb::hex(0xe76f51);
constexpr Rgb PAGE_COLOUR = Rgb::hex(0x2a9d8f);
constexpr int COLOUR_TOLERANCE = 4;

// A process's arguments, NUL-separated as the kernel keeps them, joined with spaces.
std::string command_line(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string line = text.str();
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

// The backend page fills the window: nearly every pixel is its background.
bool shows_backend_page(const Image& image) {
    const auto area = Rect{0, 0, image.width(), image.height()};
    const auto matching =
        image.count(area, [](Rgb pixel) { return near(pixel, PAGE_COLOUR, COLOUR_TOLERANCE); });
    return matching * 10 >= static_cast<std::size_t>(image.width()) * image.height() * 9;
}

class CustomAppEndToEnd : public ShellTest {
  protected:
    std::filesystem::path unpack() {
        const std::filesystem::path deb = CORVESSA_E2E_CUSTOM_DEB;
        EXPECT_TRUE(std::filesystem::exists(deb)) << deb << " is missing";
        const auto root = temp() / "root";
        std::filesystem::create_directories(root);
        SpawnOptions unpack;
        unpack.argv = {"dpkg-deb", "-x", deb.string(), root.string()};
        unpack.env = current_environment();
        const auto result = run_to_end(unpack, UNPACK_TIMEOUT);
        EXPECT_EQ(result.status, (ExitStatus{0, std::nullopt})) << result.err;
        return root;
    }

    // The shell's child that runs the backend's entry from the package.
    std::optional<pid_t> wait_for_own_backend(const std::filesystem::path& entry) {
        std::optional<pid_t> found;
        wait_until(
            [&] {
                for (const pid_t child : child_pids(shell().pid())) {
                    if (command_line(child).find(entry.string()) != std::string::npos) {
                        found = child;
                        return true;
                    }
                }
                return false;
            },
            BACKEND_TIMEOUT);
        return found;
    }
};

TEST_F(CustomAppEndToEnd, CarriesItsNamesIconAndBackend) {
    const auto root = unpack();
    ASSERT_FALSE(HasFailure());
    const auto app_dir = root / "usr" / "lib" / APP_NAME;
    const auto link = root / "usr" / "bin" / APP_NAME;
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::canonical(link), app_dir / APP_NAME);
    EXPECT_FALSE(std::filesystem::exists(app_dir / "backend" / "corvessa-backend"))
        << "the demo backend was packaged";

    // Another program's folders, named like this app's program: the app never had them.
    const std::vector<std::filesystem::path> others_folders{temp() / "data" / APP_NAME,
                                                            temp() / "home" / ".cache" / APP_NAME};
    for (const auto& folder : others_folders) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "theirs.txt") << "another program's data\n";
    }

    auto& shell = start_shell({.executable = link});
    const auto backend = wait_for_own_backend(app_dir / "backend" / BACKEND_ENTRY);
    EXPECT_TRUE(backend) << "no backend from " << app_dir / "backend"
                         << " was started\n"
                         << shell.output(Stream::err);

    const auto window = x().wait_for_window(APP_TITLE, WINDOW_TIMEOUT);
    ASSERT_TRUE(window) << shell.output(Stream::err);
    const auto desktop_entry =
        root / "usr" / "share" / "applications" / (std::string(APP_IDENTIFIER) + ".desktop");
    EXPECT_EQ(desktop_entry_value(desktop_entry, "Name"), APP_TITLE);
    const auto startup_class = desktop_entry_value(desktop_entry, "StartupWMClass");
    ASSERT_TRUE(startup_class);
    EXPECT_EQ(*startup_class, "Acme-notes");
    const auto wm_class = x().wm_class(*window);
    ASSERT_TRUE(wm_class);
    EXPECT_EQ(wm_class->class_name, *startup_class);

    const auto icon = x().window_icon(*window);
    ASSERT_TRUE(icon) << "the window has no icon";
    EXPECT_EQ(icon->width(), 32);
    EXPECT_EQ(icon->height(), 32);
    const auto icon_pixels = icon->count(Rect{0, 0, icon->width(), icon->height()}, [](Rgb pixel) {
        return near(pixel, ICON_COLOUR, COLOUR_TOLERANCE);
    });
    EXPECT_EQ(icon_pixels, static_cast<std::size_t>(icon->width()) * icon->height())
        << "the window icon is not the build's icon";

    EXPECT_TRUE(wait_for_screen(*window, shows_backend_page, "custom-backend-page"))
        << "the build's backend's page was not shown";

    const auto log = temp() / "data" / APP_IDENTIFIER / "logs" / (std::string(APP_NAME) + ".log");
    // The log file is opened when logging starts; a healthy run writes no record into it.
    EXPECT_TRUE(std::filesystem::is_regular_file(log)) << log << " was not created";
    EXPECT_FALSE(std::filesystem::exists(temp() / "data" / "com.corvessa.app"))
        << "the shell wrote into Corvessa's own folder";
    for (const auto& folder : others_folders) {
        EXPECT_EQ(test_support::read_file(folder / "theirs.txt"), "another program's data\n")
            << folder << " was taken";
    }

    ASSERT_TRUE(x().send_close_request(*window));
    const auto status = shell.wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "the shell did not end after the close request";
    EXPECT_EQ(*status, (ExitStatus{0, std::nullopt}));
    if (backend) {
        reap_adopted(*backend, EXIT_TIMEOUT);
        EXPECT_FALSE(process_running(*backend)) << "the backend outlived the shell";
    }
}

}  // namespace
}  // namespace corvessa::e2e
