#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webshell/download_saving.hpp"

// One download from the page's offer to its record, the same for every engine. The engine reports
// what happens to the download (it starts, the user answered the Save dialog, it finished or
// failed) and carries out three things when asked (show the Save dialog, write to a path, cancel);
// everything else, every record included, is decided here.
namespace webshell {

// After the user cancels a page's Save dialog, that page's downloads are refused without a dialog
// for this long, or until the user next acts in the page: a page cannot reopen the dialog as soon
// as it closes.
inline constexpr std::chrono::seconds CANCELLED_DIALOG_PAUSE{5};
// At most one record of a refused download in this span: a page that keeps starting downloads
// cannot push older records out of the size-limited log file.
inline constexpr std::chrono::seconds REFUSED_RECORD_SPAN{1};

// Which page a download comes from, as the engine tells them apart (its window or webview).
using DownloadPage = const void*;

// What the downloads of one engine share: the one Save dialog open at a time, the pages whose
// dialog the user just cancelled, and where the records go. Owned by the engine; outlives its
// downloads. UI thread.
class Downloads {
  public:
    using Clock = std::chrono::steady_clock;
    using RecordSink = std::function<void(const DownloadRecord&)>;

    // Records go to `sink`, by default to the platform's log route; the time comes from `now`, by
    // default the steady clock.
    explicit Downloads(RecordSink sink = {}, std::function<Clock::time_point()> now = {});

    SaveDialogGate& save_dialogs() noexcept { return gate_; }

    // Writes `record`; a refusal only when none was written in the last REFUSED_RECORD_SPAN, and
    // the next one written says how many were not.
    void record(const DownloadRecord& record, bool refusal = false);

    // The user cancelled the Save dialog of a download from `page`.
    void dialog_cancelled(DownloadPage page);
    // The user clicked or typed in `page`: its downloads may ask again.
    void user_acted(DownloadPage page);
    // Whether downloads from `page` wait for the user after a cancelled dialog.
    bool paused(DownloadPage page);

  private:
    Clock::time_point now() const;

    SaveDialogGate gate_;
    RecordSink sink_;
    std::function<Clock::time_point()> now_;
    std::vector<std::pair<DownloadPage, Clock::time_point>> cancelled_;  // page, when
    std::optional<Clock::time_point> last_refusal_record_;
    std::size_t unrecorded_refusals_ = 0;
};

// What an engine does for one download when its flow asks. Each is called at most once per
// download, on the UI thread; none is called once the download has ended.
struct DownloadActions {
    // Makes the download wait for the user's answer, just before the dialog is shown; false when
    // the engine cannot (the download is then refused as having no window). None: it waits anyway.
    std::function<bool()> hold;
    // Shows the Save dialog offering `offered_name`; the user's answer comes back through
    // DownloadFlow::chosen, now or later.
    std::function<void(const std::string& offered_name)> ask_path;
    // Writes the download to `temporary`, which is free: the engine never replaces a file there.
    std::function<void(const std::filesystem::path& temporary)> set_destination;
    // Drops the download; the engine may still report it failed, which is then ignored.
    std::function<void()> cancel;
};

// Why a download cannot be followed from its start.
enum class DownloadStartProblem {
    none,
    no_window,    // no window of the shell the dialog could belong to
    not_tracked,  // the engine gives no handle to follow the download by
};

// Whether a download of `url` comes from another host than `page_url`, the page the window
// shows: a frame of another host that the page embeds, or such a frame's document. Those never
// open the Save dialog; only the window's own page, and its frames of its own host, may ask the
// user. A "blob:" address counts by the origin it names. An address without a host ("data:") and
// a page not known yet tell nothing, and count as the page's own.
bool download_of_other_host(std::string_view url, std::string_view page_url);

// The flow of one download. Owned by the engine's record of the download; used on the UI thread.
class DownloadFlow {
  public:
    DownloadFlow(Downloads& downloads, std::string url, DownloadActions actions);
    DownloadFlow(const DownloadFlow&) = delete;
    DownloadFlow& operator=(const DownloadFlow&) = delete;
    // A download still going when its flow goes (the shell ends) writes nothing more.
    ~DownloadFlow();

    // The engine needs a destination for a download from `page`, the server or the link
    // suggesting `suggested_name` (empty: none), while the window shows `page_url` (empty: not
    // known). The Save dialog is shown unless another is open, the user just cancelled one of
    // that page's, `problem` says it cannot be, or the download comes from another host than the
    // page (download_of_other_host).
    void started(std::string_view suggested_name, DownloadPage page = nullptr,
                 DownloadStartProblem problem = DownloadStartProblem::none,
                 std::string_view page_url = {});

    // The user's answer to the Save dialog: the chosen path, or nothing when cancelled.
    void chosen(const std::optional<std::filesystem::path>& destination);

    // The engine wrote the whole download; `written` is where, when the engine says (empty: the
    // temporary path it was given).
    void finished(const std::filesystem::path& written = {});

    // The download failed for `reason`; `written` as for finished.
    void failed(std::string_view reason, const std::filesystem::path& written = {});

    // The engine writes the download now, to temporary_path().
    bool writing() const noexcept { return stage_ == Stage::writing; }
    bool ended() const noexcept { return stage_ == Stage::ended; }
    const std::filesystem::path& temporary_path() const noexcept { return temporary_; }

  private:
    enum class Stage {
        starting,  // no destination asked for yet
        asking,    // the Save dialog is open
        writing,   // the engine writes to the temporary file
        ended,     // saved, refused, cancelled or failed, and recorded
    };

    // Ends the flow with `record` (a refusal's when `refusal`); `cancel` drops the download in
    // the engine.
    void end(const DownloadRecord& record, bool cancel, bool refusal = false);
    // Ends the flow refusing the download for `why`.
    void refuse(DownloadRefusal why);

    Downloads& downloads_;
    std::string url_;
    DownloadActions actions_;
    DownloadPage page_ = nullptr;
    bool replace_agreed_ = false;  // a file was at the chosen path when the user chose it
    Stage stage_ = Stage::starting;
    std::optional<SaveDialogGate::Turn> turn_;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
};

}  // namespace webshell
