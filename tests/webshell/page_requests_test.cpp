// What a page may ask of the shell beyond showing itself: a file chooser, printing, full screen and
// permissions (notifications). The shell grants none of them and opens no dialog.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "shell_harness.hpp"
#include "webshell/app.hpp"

namespace webshell::testing {
namespace {

constexpr std::string_view INDEX = "<!doctype html><title>index</title><p>index</p>";

// How often a request reached handlers connected after the shell's: only when the shell left it
// to the engine, whose default would open a dialog or change the window. The observers end such a
// request themselves, so that no dialog blocks the test.
struct Reached {
    std::atomic<int> file_chooser{0};
    std::atomic<int> print{0};
    std::atomic<int> fullscreen{0};
    std::atomic<int> permission{0};
};

gboolean observe_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    ++static_cast<Reached*>(data)->file_chooser;
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}
gboolean observe_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
    ++static_cast<Reached*>(data)->print;
    return TRUE;
}
gboolean observe_fullscreen(WebKitWebView*, gpointer data) {
    ++static_cast<Reached*>(data)->fullscreen;
    return TRUE;
}
gboolean observe_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    ++static_cast<Reached*>(data)->permission;
    webkit_permission_request_deny(request);
    return TRUE;
}

TEST(PageRequests, APageGetsNoDialogNoFullScreenAndNoPermission) {
    Reached reached;
    const auto drive = [&](const Window& window) {
        ASSERT_TRUE(wait_for_title(window, "index"));
        on_ui([&] {
            WebKitWebView* view = native_web_view(window);
            g_signal_connect(view, "run-file-chooser", G_CALLBACK(observe_file_chooser), &reached);
            g_signal_connect(view, "print", G_CALLBACK(observe_print), &reached);
            g_signal_connect(view, "enter-fullscreen", G_CALLBACK(observe_fullscreen), &reached);
            g_signal_connect(view, "permission-request", G_CALLBACK(observe_permission), &reached);
        });
        // A script run by the shell counts as a user's gesture, which these requests need.
        // The file chooser is asked for without waiting for an answer; print() waits for the
        // shell's, so once it returns the chooser request has been handled as well.
        ASSERT_TRUE(window
                        .eval(R"(
            const input = document.createElement('input');
            input.type = 'file';
            document.body.appendChild(input);
            input.click();
            window.print();
            const notification = typeof Notification === 'undefined'
                ? Promise.resolve('none') : Notification.requestPermission();
            const fullscreen = document.documentElement.requestFullscreen()
                .then(() => 'entered', () => 'refused');
            Promise.all([notification, fullscreen]).then(([n, f]) => {
              document.title = 'done ' + (n === 'granted' ? 'granted' : 'not granted') + ' ' +
                  f + ' ' + (document.fullscreenElement === null) + ' ' + input.files.length;
            });
        )")
                        .ok());
        EXPECT_TRUE(wait_for_title(window, "done not granted refused true 0"))
            << page_title(window);
        const bool is_fullscreen = on_ui([&] {
            GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(native_window(window)));
            return native != nullptr &&
                   (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        });
        EXPECT_FALSE(is_fullscreen);
        const int dialogs = on_ui([] {
            GList* toplevels = gtk_window_list_toplevels();
            const int count = static_cast<int>(g_list_length(toplevels));
            g_list_free(toplevels);
            return count;
        });
        EXPECT_EQ(dialogs, 1);
    };
    ASSERT_TRUE(run_in_window(test_config({{"/index.html", INDEX}}), open_main_window, drive).ok());
    EXPECT_EQ(reached.file_chooser, 0);
    EXPECT_EQ(reached.print, 0);
    EXPECT_EQ(reached.fullscreen, 0);
    EXPECT_EQ(reached.permission, 0);
}

}  // namespace
}  // namespace webshell::testing
