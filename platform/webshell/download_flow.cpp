#include "webshell/download_flow.hpp"

#include <utility>

#include "os/files.hpp"
#include "webshell/platform_log_hook.hpp"

namespace webshell {

Downloads::Downloads(RecordSink sink) : sink_(std::move(sink)) {}

void Downloads::record(const DownloadRecord& record) const {
    if (sink_) {
        sink_(record);
    } else {
        log_through_hook(record.level, record.message);
    }
}

DownloadFlow::DownloadFlow(Downloads& downloads, std::string url, DownloadActions actions)
    : downloads_(downloads), url_(std::move(url)), actions_(std::move(actions)) {}

DownloadFlow::~DownloadFlow() {
    if (stage_ == Stage::writing) {
        stage_ = Stage::ended;
        if (actions_.cancel) {
            actions_.cancel();
        }
        discard_partial_download(temporary_);
    }
}

void DownloadFlow::end(const DownloadRecord& record, bool cancel) {
    // Ended before the engine hears of it: cancelling may report a failure at once, which the
    // ended flow then ignores.
    stage_ = Stage::ended;
    turn_.reset();
    downloads_.record(record);
    if (cancel && actions_.cancel) {
        // The engine may end the download, and with it this flow, before the call returns: the
        // action is kept out of the flow until then.
        const auto cancel_download = std::move(actions_.cancel);
        cancel_download();
    }
}

void DownloadFlow::started(std::string_view suggested_name, DownloadStartProblem problem) {
    if (stage_ != Stage::starting) {
        return;
    }
    auto turn = downloads_.save_dialogs().take();
    if (!turn) {
        end(download_refused(url_, DownloadRefusal::dialog_open), true);
        return;
    }
    switch (problem) {
        case DownloadStartProblem::none:
            break;
        case DownloadStartProblem::no_window:
            end(download_refused(url_, DownloadRefusal::no_window), true);
            return;
        case DownloadStartProblem::not_tracked:
            end(download_refused(url_, DownloadRefusal::not_tracked), true);
            return;
    }
    turn_ = std::move(turn);
    stage_ = Stage::asking;
    actions_.ask_path(offered_file_name(suggested_name));
}

void DownloadFlow::chosen(const std::optional<std::filesystem::path>& destination) {
    if (stage_ != Stage::asking) {
        return;  // the download ended while the dialog was open
    }
    if (!destination) {
        end(download_not_chosen(url_), true);
        return;
    }
    destination_ = *destination;
    const auto temporary = temporary_download_path(
        destination_, [](const std::filesystem::path& path) { return os::path_exists(path); });
    if (!temporary) {
        end(download_refused(url_, DownloadRefusal::no_temporary_name), true);
        return;
    }
    temporary_ = *temporary;
    stage_ = Stage::writing;
    turn_.reset();
    actions_.set_destination(temporary_);
}

void DownloadFlow::finished(const std::filesystem::path& written) {
    if (stage_ != Stage::writing) {
        return;  // a download that failed or was cancelled also reports its end
    }
    const std::filesystem::path& temporary = written.empty() ? temporary_ : written;
    if (auto placed = put_download_in_place(temporary, destination_)) {
        end(download_saved(url_, destination_), false);
    } else {
        end(download_failed(url_, destination_,
                            "it cannot be put in place: " + os::describe(placed.error())),
            false);
    }
}

void DownloadFlow::failed(std::string_view reason, const std::filesystem::path& written) {
    if (stage_ == Stage::ended) {
        return;  // cancelled by the shell, and recorded
    }
    if (stage_ == Stage::writing) {
        if (!written.empty()) {
            discard_partial_download(written);
        }
        discard_partial_download(temporary_);
    }
    end(download_failed(url_, destination_, reason), false);
}

}  // namespace webshell
