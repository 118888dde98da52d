#include "webshell/download_flow.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "os/files.hpp"
#include "webshell/platform_log_hook.hpp"
#include "webshell/url.hpp"

namespace webshell {

Downloads::Downloads(RecordSink sink, std::function<Clock::time_point()> now)
    : sink_(std::move(sink)), now_(std::move(now)) {}

Downloads::Clock::time_point Downloads::now() const {
    return now_ ? now_() : Clock::now();
}

void Downloads::record(const DownloadRecord& record, bool refusal) {
    DownloadRecord written = record;
    if (refusal) {
        const auto at = now();
        if (last_refusal_record_ && at - *last_refusal_record_ < REFUSED_RECORD_SPAN) {
            ++unrecorded_refusals_;
            return;
        }
        last_refusal_record_ = at;
        if (unrecorded_refusals_ > 0) {
            written.message += " (and " + std::to_string(unrecorded_refusals_) +
                               " more refused before it, not recorded one by one)";
            unrecorded_refusals_ = 0;
        }
    }
    if (sink_) {
        sink_(written);
    } else {
        log_through_hook(written.level, written.message);
    }
}

void Downloads::dialog_cancelled(DownloadPage page) {
    user_acted(page);
    cancelled_.emplace_back(page, now());
}

void Downloads::user_acted(DownloadPage page) {
    std::erase_if(cancelled_, [&](const auto& entry) { return entry.first == page; });
}

bool Downloads::paused(DownloadPage page) {
    const auto at = now();
    std::erase_if(cancelled_,
                  [&](const auto& entry) { return at - entry.second >= CANCELLED_DIALOG_PAUSE; });
    return std::any_of(cancelled_.begin(), cancelled_.end(),
                       [&](const auto& entry) { return entry.first == page; });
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

void DownloadFlow::end(const DownloadRecord& record, bool cancel, bool refusal) {
    // Ended before the engine hears of it: cancelling may report a failure at once, which the
    // ended flow then ignores.
    stage_ = Stage::ended;
    turn_.reset();
    downloads_.record(record, refusal);
    if (cancel && actions_.cancel) {
        // The engine may end the download, and with it this flow, before the call returns: the
        // action is kept out of the flow until then.
        const auto cancel_download = std::move(actions_.cancel);
        cancel_download();
    }
}

void DownloadFlow::refuse(DownloadRefusal why) {
    end(download_refused(url_, why), true, true);
}

void DownloadFlow::started(std::string_view suggested_name, DownloadPage page,
                           DownloadStartProblem problem, std::string_view page_url) {
    if (stage_ != Stage::starting) {
        return;
    }
    page_ = page;
    if (downloads_.paused(page)) {
        refuse(DownloadRefusal::dialog_cancelled);
        return;
    }
    auto turn = downloads_.save_dialogs().take();
    if (!turn) {
        refuse(DownloadRefusal::dialog_open);
        return;
    }
    switch (problem) {
        case DownloadStartProblem::none:
            break;
        case DownloadStartProblem::no_window:
            refuse(DownloadRefusal::no_window);
            return;
        case DownloadStartProblem::not_tracked:
            refuse(DownloadRefusal::not_tracked);
            return;
    }
    if (download_of_other_host(url_, page_url)) {
        refuse(DownloadRefusal::other_host);
        return;
    }
    if (actions_.hold && !actions_.hold()) {
        refuse(DownloadRefusal::no_window);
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
        downloads_.dialog_cancelled(page_);
        end(download_not_chosen(url_), true);
        return;
    }
    destination_ = *destination;
    // The dialog asked before a file there is replaced: one there now is the user's to replace.
    replace_agreed_ = os::path_exists(destination_);
    const auto temporary = temporary_download_path(
        destination_, [](const std::filesystem::path& path) { return os::path_exists(path); });
    if (!temporary) {
        refuse(DownloadRefusal::no_temporary_name);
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
    auto placed = put_download_in_place(temporary, destination_, replace_agreed_);
    if (!placed) {
        end(download_failed(url_, destination_,
                            "it cannot be put in place: " + os::describe(placed.error())),
            false);
    } else if (placed.value() == destination_) {
        end(download_saved(url_, destination_), false);
    } else {
        end(download_saved_beside(url_, placed.value(), destination_), false);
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

namespace {

// The host `url` names, a "blob:" address's by its origin; none for an address without one.
std::optional<std::string> host_of(std::string_view url) {
    std::optional<Url> parsed = Url::parse(std::string(url));
    if (parsed && parsed->scheme == "blob") {
        parsed = Url::parse(parsed->path);
    }
    if (!parsed || !parsed->host || parsed->host->empty()) {
        return std::nullopt;
    }
    return parsed->host;
}

}  // namespace

bool download_of_other_host(std::string_view url, std::string_view page_url) {
    const std::optional<std::string> host = host_of(url);
    const std::optional<std::string> page_host = host_of(page_url);
    return host && page_host && *host != *page_host;
}

}  // namespace webshell
