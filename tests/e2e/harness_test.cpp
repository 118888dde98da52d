// The end-to-end harness checked against things whose behaviour is known: a window made here
// with plain Xlib, and plain programs instead of the shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "harness/proc.hpp"
#include "harness/shell_fixture.hpp"
#include "harness/unique_fd.hpp"
#include "harness/wait.hpp"

// Last: Xlib's macros (None, Bool, Status) would break GoogleTest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvessa::e2e {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A top-level window made the way a toolkit makes one: a title, size hints, and the close
// protocol.
struct ProbeWindow {
    // Closing the connection also destroys the window, so a test must keep its probe alive for as
    // long as it looks at the window.
    std::unique_ptr<Display, DisplayCloser> display;
    Window window = 0;
    Atom delete_window = None;
};

ProbeWindow make_probe_window(const std::string& display_name, const char* title, Size size,
                              std::optional<Size> minimum, unsigned long background) {
    ProbeWindow probe{std::unique_ptr<Display, DisplayCloser>(XOpenDisplay(display_name.c_str()))};
    Display* display = probe.display.get();
    if (!display) {
        throw std::runtime_error("cannot open " + display_name);
    }
    // With a border width of 0 the window measures exactly `size`, which the size and capture
    // checks rely on.
    probe.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 20, size.width,
                                       size.height, 0, 0, background);
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // Format 8 means that the length counts bytes, not characters: "Probe Été" has 9 characters
    // but 11 bytes in UTF-8.
    XChangeProperty(display, probe.window, net_wm_name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    // Without a minimum the hints property is not set at all, rather than set to zero.
    if (minimum) {
        XSizeHints hints{};
        hints.flags = PMinSize;
        hints.min_width = minimum->width;
        hints.min_height = minimum->height;
        XSetWMNormalHints(display, probe.window, &hints);
    }
    probe.delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Announces that the window takes close requests as messages; the atom is kept so that a test
    // can compare it with what arrives.
    XSetWMProtocols(display, probe.window, &probe.delete_window, 1);
    XMapWindow(display, probe.window);
    // Waits until the server has handled the requests above, so that a client on another
    // connection can see the window. False keeps queued events for the test to read.
    XSync(display, False);
    return probe;
}

class HarnessXClient : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from here and keeps the test body from running, so the bodies may use
        // both optionals unchecked.
        if (!XvfbServer::available()) {
            GTEST_SKIP() << "needs Xvfb (tools/install-deps.sh --test installs it)";
        }
        xvfb_.emplace();
        x_.emplace(xvfb_->display());
    }
    // Declared before the client, so it is destroyed after it: the client's connection goes before
    // the server does.
    std::optional<XvfbServer> xvfb_;
    std::optional<XClient> x_;
};

TEST_F(HarnessXClient, FindsMeasuresCapturesAndClosesAWindow) {
    // Comes before the probe is made, so that its creation falls within the watched time.
    x_->watch_top_level_windows();
    auto probe = make_probe_window(xvfb_->display(), "Probe \xc3\x89t\xc3\xa9", {400, 300},
                                   Size{200, 100}, 0x336699);
    const auto window = x_->wait_for_window("Probe \xc3\x89t\xc3\xa9", 10s);
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, probe.window);
    const auto created = x_->created_top_level_windows();
    ASSERT_EQ(created.size(), 1U);
    EXPECT_EQ(created[0].id, probe.window);
    EXPECT_EQ(created[0].size, (Size{400, 300}));
    EXPECT_TRUE(created[0].mapped);
    // The start of a title is not enough: the search must match all of it.
    EXPECT_TRUE(x_->find_windows("Probe").empty());
    EXPECT_EQ(x_->inner_size(*window), (Size{400, 300}));
    EXPECT_EQ(x_->min_size(*window), (Size{200, 100}));

    const auto image = x_->capture(*window);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 400);
    EXPECT_EQ(image->height(), 300);
    const auto blue = Rgb::hex(0x336699);
    // The empty rectangle leaves nothing out, so pixels of another colour count wherever they are,
    // and a single wrong one fails the test.
    EXPECT_EQ(image->count_outside_not({}, [&](Rgb c) { return c == blue; }), 0U);

    ASSERT_TRUE(x_->send_close_request(*window));
    XEvent event{};
    // Blocks until something arrives. The probe selected no input events, so mapping it queued
    // none ahead of the close request.
    XNextEvent(probe.display.get(), &event);
    ASSERT_EQ(event.type, ClientMessage);
    EXPECT_EQ(event.xclient.message_type, XInternAtom(probe.display.get(), "WM_PROTOCOLS", False));
    EXPECT_EQ(static_cast<Atom>(event.xclient.data.l[0]), probe.delete_window);

    XDestroyWindow(probe.display.get(), probe.window);
    // The queries below go over another connection; without this the destroy request could still
    // be waiting in the probe's own buffer.
    XSync(probe.display.get(), False);
    EXPECT_FALSE(x_->window_exists(*window));
    EXPECT_FALSE(x_->inner_size(*window));
    EXPECT_FALSE(x_->capture(*window));
}

TEST_F(HarnessXClient, WindowWithoutMinimumHasNone) {
    auto probe = make_probe_window(xvfb_->display(), "Plain", {50, 40}, std::nullopt, 0);
    const auto window = x_->wait_for_window("Plain", 10s);
    ASSERT_TRUE(window);
    EXPECT_FALSE(x_->min_size(*window));
}

SpawnOptions command(std::vector<std::string> argv) {
    SpawnOptions options;
    options.argv = std::move(argv);
    options.env = current_environment();
    return options;
}

TEST(HarnessSubprocess, CapturesBothStreamsAndTheExitCode) {
    const auto result = run_to_end(command({"sh", "-c", "echo out; echo err >&2; exit 3"}), 30s);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(result.err, "err\n");
    // An exit code without a signal: the program ended by itself.
    EXPECT_EQ(result.status, (ExitStatus{3, std::nullopt}));
}

TEST(HarnessSubprocess, ChildGetsOnlyItsStandardStreams) {
    // A descriptor of the test process that is not close-on-exec must not reach the child.
    UniqueFd leaky(::open("/dev/null", O_RDONLY));
    // If the open failed there would be no descriptor to leak, and the test would pass without
    // proving anything.
    ASSERT_TRUE(leaky);
    Subprocess sleeper(command({"sleep", "60"}));
    // The loader and start-up of the program open and close files of their own for a moment.
    const std::vector<int> standard{0, 1, 2};
    EXPECT_TRUE(wait_until([&] { return open_fds(sleeper.pid()) == standard; }, 10s))
        << ::testing::PrintToString(open_fds(sleeper.pid()));
    EXPECT_EQ(fd_target(sleeper.pid(), 0), "/dev/null");
}

TEST(HarnessSubprocess, KilledGroupEndsWithSigkill) {
    // The shell starts the sleep in the background before it prints, so once "started" is read the
    // grandchild exists. The wait keeps the shell alive as its parent.
    Subprocess sleeper(command({"sh", "-c", "sleep 60 & echo started; wait"}));
    ASSERT_TRUE(sleeper.wait_for_text(Stream::out, "started", 10s));
    // Taken before the kill, since afterwards there is no living parent through which to find the
    // grandchild.
    const auto grandchildren = child_pids(sleeper.pid());
    ASSERT_EQ(grandchildren.size(), 1U);
    sleeper.kill_group();
    const auto status = sleeper.wait_exit(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGKILL);
    // The grandchild was in the group too.
    EXPECT_TRUE(wait_until([&] { return !process_running(grandchildren[0]); }, 10s));
}

TEST(HarnessSubprocess, MissingProgramIsAnError) {
    // The failed start has to surface from the constructor itself, not later as an exit code of
    // the child.
    EXPECT_THROW(Subprocess(command({"/nonexistent/program"})), std::runtime_error);
}

// The fixture's launch, with a stand-in for the shell that reports where it runs.
class HarnessLaunch : public ShellTest {};

TEST_F(HarnessLaunch, RunsTheProgramItselfInAPrivateNamespace) {
    ShellLaunch launch;
    launch.executable = "/bin/sh";
    // After the script, sh takes the next argument as $0, which the script does not use. With -o,
    // ip prints one line for each interface, so wc counts interfaces. The final sleep keeps the
    // program running while the test looks at it.
    launch.args = {"-c",
                   "echo pid=$$; echo home=$HOME; echo data=$XDG_DATA_HOME; echo extra=$EXTRA; "
                   "ip -o link show | wc -l; ip -o link show lo; sleep 60",
                   "ignored-arg0"};
    launch.env = {{"EXTRA", "value"}};
    auto& program = start_shell(launch);
    // The loopback line is the last output of the script, so the lines checked below have been
    // printed by the time it shows up.
    ASSERT_TRUE(program.wait_for_text(Stream::out, "lo:", 30s)) << program.output(Stream::err);
    const auto out = program.output(Stream::out);
    // $$ is the shell's own process number; that it equals pid() shows that no wrapper process
    // stands between the harness and the program.
    EXPECT_NE(out.find("pid=" + std::to_string(program.pid()) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("home=" + (temp() / "home").string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("data=" + (temp() / "data").string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("extra=value\n"), std::string::npos) << out;
    // Only the loopback interface, and it is up.
    EXPECT_NE(out.find("\n1\n"), std::string::npos) << out;
    // The commas on both sides matter: in flags such as "<LOOPBACK,UP,LOWER_UP>" they match UP
    // itself and not the end of LOWER_UP.
    EXPECT_NE(out.find(",UP,"), std::string::npos) << out;
}

TEST_F(HarnessLaunch, ReachesAServerInItsNamespace) {
    ShellLaunch launch;
    launch.executable = built_backend();
    auto& backend = start_shell(launch);
    // Lives outside the lambda so that the last answer survives the wait. The check after it then
    // reports the status that was seen, which says more than the result of the wait.
    int status = 0;
    wait_until(
        [&] {
            status = http_status_in_shell_namespace("http://127.0.0.1:8000/api/health");
            return status == 200;
        },
        30s, 100ms);
    EXPECT_EQ(status, 200) << backend.output(Stream::err);
}

}  // namespace
}  // namespace corvessa::e2e
