#include "download_policy_win32.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "co_task_string.hpp"
#include "com_callback.hpp"
#include "later_interface_win32.hpp"
#include "os/win32/wide.hpp"
#include "save_dialog_win32.hpp"
#include "webshell/download_flow.hpp"

namespace webshell::win32 {

namespace {

// What the runtime says of a download that did not complete.
std::string interrupt_text(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    switch (reason) {
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED:
            return "the network failed";
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_BAD_CONTENT:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CONTENT_LENGTH_MISMATCH:
            return "the server failed";
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE:
            return "the file could not be written";
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED:
        case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN:
            return "it was cancelled";
        default:
            return "the runtime interrupted it (reason " +
                   std::to_string(static_cast<int>(reason)) + ")";
    }
}

// One download of the runtime's, with the flow that decides what comes of it. Until the user
// answered, the runtime waits on `deferral`; from then on the operation's state changes report
// the download's end. Held by the callbacks that serve it.
struct RuntimeDownload {
    std::shared_ptr<Downloads> shared;  // outlives the flow
    ComPtr<ICoreWebView2DownloadStartingEventArgs> args;
    ComPtr<ICoreWebView2DownloadOperation> operation;
    ComPtr<ICoreWebView2Deferral> deferral;
    EventRegistrationToken state_token{};
    std::optional<DownloadFlow> flow;

    // Lets the runtime go on with what the args now say.
    void release_deferral() {
        if (deferral) {
            deferral->Complete();
            deferral.Reset();
        }
    }
};

// Reports the end of `download`'s transfer to its flow, once.
void watch(const std::shared_ptr<RuntimeDownload>& download) {
    auto changed = make_callback<ICoreWebView2StateChangedEventHandler,
                                 IID_ICoreWebView2StateChangedEventHandler,
                                 ICoreWebView2DownloadOperation*, IUnknown*>(
        [download](ICoreWebView2DownloadOperation* sender, IUnknown*) -> HRESULT {
            COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
            if (!download->flow->writing() || FAILED(sender->get_State(&state)) ||
                state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
                return S_OK;
            }
            // Where the runtime really wrote, should it have chosen another name.
            const std::filesystem::path written(
                read_wide_string([&](LPWSTR* out) { return sender->get_ResultFilePath(out); }));
            if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
                download->flow->finished(written);
            } else {
                COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason =
                    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
                sender->get_InterruptReason(&reason);
                download->flow->failed(interrupt_text(reason), written);
            }
            sender->remove_StateChanged(download->state_token);
            return S_OK;
        });
    download->operation->add_StateChanged(changed.Get(), &download->state_token);
}

// What the flow of `download` asks of the runtime. `owner` is the window the dialog belongs to;
// `post` hands a task to the UI thread, for a modal dialog is not shown from within the runtime's
// event.
DownloadActions actions_for(const std::shared_ptr<RuntimeDownload>& download, HWND owner,
                            const std::function<void(std::function<void()>)>& post) {
    // The callbacks hold the download; its flow holds these actions, which must not.
    const std::weak_ptr<RuntimeDownload> weak = download;
    DownloadActions actions;
    // A modal dialog is not shown from within the runtime's event: the download waits on a
    // deferral until the user has answered. Only a download that asks takes one, so that one
    // refused at once is cancelled before the event returns.
    actions.hold = [weak, post] {
        const auto held = weak.lock();
        return held && post && SUCCEEDED(held->args->GetDeferral(&held->deferral)) &&
               held->deferral;
    };
    actions.ask_path = [weak, owner, post](const std::string& name) {
        // The download is held until the user has answered.
        post([held = weak.lock(), owner, name] {
            if (held) {
                held->flow->chosen(ask_where_to_save(owner, name));
            }
        });
    };
    actions.set_destination = [weak](const std::filesystem::path& temporary) {
        if (const auto held = weak.lock()) {
            // The runtime would replace a file at its path: it is given the temporary one, which
            // is free, and never the user's file.
            held->args->put_ResultFilePath(temporary.wstring().c_str());
            watch(held);
            held->release_deferral();
        }
    };
    actions.cancel = [weak] {
        if (const auto held = weak.lock()) {
            held->args->put_Cancel(TRUE);
            held->release_deferral();
        }
    };
    return actions;
}

}  // namespace

os::Result<void> save_downloads(NativeWindowWin32& native) {
    const auto webview4 = later_interface<ICoreWebView2_4>(
        *native.webview.Get(), IID_ICoreWebView2_4, "ICoreWebView2_4", "refuse downloads");
    if (!webview4) {
        return {};
    }
    auto download_starting = make_callback<ICoreWebView2DownloadStartingEventHandler,
                                           IID_ICoreWebView2DownloadStartingEventHandler,
                                           ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>(
        [&native](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
            args->put_Handled(TRUE);  // the runtime's download UI never shows
            auto download = std::make_shared<RuntimeDownload>();
            download->shared = native.downloads;
            download->args = args;
            args->get_DownloadOperation(&download->operation);
            const std::string url =
                download->operation
                    ? read_string([&](LPWSTR* out) { return download->operation->get_Uri(out); })
                    : std::string();
            download->flow.emplace(*download->shared, url,
                                   actions_for(download, native.window, native.post));
            // The runtime's path ends in the name the server or the link suggests.
            const std::filesystem::path suggested(
                read_wide_string([&](LPWSTR* out) { return args->get_ResultFilePath(out); }));
            const auto suggested_name = suggested.filename().wstring();
            const DownloadStartProblem problem = download->operation
                                                     ? DownloadStartProblem::none
                                                     : DownloadStartProblem::not_tracked;
            const std::string page = native.address.from_engine_url(
                read_string([&](LPWSTR* out) { return native.webview->get_Source(out); }));
            download->flow->started(os::win32::to_utf8(suggested_name), native.window, problem,
                                    page);
            return S_OK;
        });
    EventRegistrationToken token{};
    if (FAILED(webview4->add_DownloadStarting(download_starting.Get(), &token))) {
        return os::Failure{"downloads cannot be taken over"};
    }
    return {};
}

}  // namespace webshell::win32
