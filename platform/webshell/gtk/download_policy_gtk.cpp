#include "download_policy_gtk.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge_gtk.hpp"
#include "gobject_ptr.hpp"
#include "webshell/download_flow.hpp"

namespace webshell::gtk {

namespace {

constexpr char DIALOG_TITLE[] = "Save File";

// Where the dialog starts: the user's Downloads folder, or the home folder without one.
std::string downloads_folder() {
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return downloads != nullptr ? downloads : g_get_home_dir();
}

std::filesystem::path path_of(const char* utf8) {
    const std::string_view text = utf8;
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

// One download of the engine's, with the flow that decides what comes of it. The flow goes first,
// while the download and the dialog it may cancel or close still exist.
struct SavingDownload {
    DownloadSaver::Impl* saver = nullptr;
    GObjectPtr<WebKitDownload> download;
    GObjectPtr<GtkFileChooserNative> dialog;
    std::optional<DownloadFlow> flow;
};

struct DownloadSaver::Impl {
    Downloads shared;
    std::vector<std::unique_ptr<SavingDownload>> downloads;

    void forget(SavingDownload& saving) {
        g_signal_handlers_disconnect_by_data(saving.download.get(), &saving);
        if (saving.dialog) {
            g_signal_handlers_disconnect_by_data(saving.dialog.get(), &saving);
        }
        saving.flow.reset();
        if (saving.dialog) {
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(saving.dialog.get()));
        }
        std::erase_if(downloads, [&](const auto& one) { return one.get() == &saving; });
    }
};

namespace {

void on_dialog_response(GtkNativeDialog* /*dialog*/, gint response, gpointer data) {
    auto& saving = *static_cast<SavingDownload*>(data);
    GCharPtr chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        chosen.reset(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(saving.dialog.get())));
    }
    saving.flow->chosen(chosen ? std::optional(path_of(chosen.get())) : std::nullopt);
}

// The Save dialog, owned by the download's window, in the Downloads folder, offering `name`.
void ask_path(SavingDownload& saving, GtkWindow* owner, const std::string& name) {
    saving.dialog = adopt(gtk_file_chooser_native_new(
        DIALOG_TITLE, owner, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
    auto* chooser = GTK_FILE_CHOOSER(saving.dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(saving.dialog.get()), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, downloads_folder().c_str());
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    g_signal_connect(saving.dialog.get(), "response", G_CALLBACK(on_dialog_response), &saving);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(saving.dialog.get()));
}

// Marks a web view whose input the downloads follow.
constexpr char INPUT_FOLLOWED_KEY[] = "corvessa-downloads-follow-input";

gboolean on_user_input(GtkWidget* view, GdkEvent* /*event*/, gpointer data) {
    static_cast<DownloadSaver::Impl*>(data)->shared.user_acted(view);
    return FALSE;  // the page gets the click or the key as ever
}

// From its first download on, a click or a key in `view` lets its downloads ask again after the
// user cancelled a dialog. The saver outlives the context, and with it every view.
void follow_user_input(DownloadSaver::Impl& saver, WebKitWebView* view) {
    if (g_object_get_data(G_OBJECT(view), INPUT_FOLLOWED_KEY) != nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(view), INPUT_FOLLOWED_KEY, GINT_TO_POINTER(1));
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_user_input), &saver);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_user_input), &saver);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
    auto& saving = *static_cast<SavingDownload*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    GtkWidget* toplevel = view != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    const bool has_window = toplevel != nullptr && GTK_IS_WINDOW(toplevel);
    if (view != nullptr) {
        follow_user_input(*saving.saver, view);
    }
    saving.flow->started(suggested_name != nullptr ? suggested_name : "", view,
                         has_window ? DownloadStartProblem::none : DownloadStartProblem::no_window,
                         view != nullptr ? committed_page_of(view) : std::string_view());
    // TRUE without a destination: the download waits for the user's answer.
    return TRUE;
}

void on_failed(WebKitDownload* /*download*/, GError* error, gpointer data) {
    auto& saving = *static_cast<SavingDownload*>(data);
    saving.flow->failed(error != nullptr ? error->message : "unknown error");
}

void on_finished(WebKitDownload* /*download*/, gpointer data) {
    auto& saving = *static_cast<SavingDownload*>(data);
    saving.flow->finished();
    saving.saver->forget(saving);
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
    auto& saver = *static_cast<DownloadSaver::Impl*>(data);
    auto saving = std::make_unique<SavingDownload>();
    SavingDownload* const one = saving.get();
    one->saver = &saver;
    one->download = GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download)));
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    DownloadActions actions;
    actions.ask_path = [one](const std::string& name) {
        WebKitWebView* view = webkit_download_get_web_view(one->download.get());
        ask_path(*one, GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))), name);
    };
    actions.set_destination = [one](const std::filesystem::path& temporary) {
        // The temporary name is free; should it be taken meanwhile, the download fails rather
        // than replace what took it.
        webkit_download_set_allow_overwrite(one->download.get(), FALSE);
        const auto text = temporary.u8string();
        webkit_download_set_destination(one->download.get(),
                                        std::string(text.begin(), text.end()).c_str());
    };
    actions.cancel = [one] { webkit_download_cancel(one->download.get()); };
    one->flow.emplace(saver.shared, uri != nullptr ? uri : "", std::move(actions));
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), one);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), one);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), one);
    saver.downloads.push_back(std::move(saving));
}

}  // namespace

DownloadSaver::DownloadSaver() : impl_(std::make_unique<Impl>()) {}

DownloadSaver::~DownloadSaver() {
    // Downloads still open when the shell ends write nothing more: their flows cancel them.
    while (!impl_->downloads.empty()) {
        impl_->forget(*impl_->downloads.back());
    }
}

void DownloadSaver::serve(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), impl_.get());
}

}  // namespace webshell::gtk
