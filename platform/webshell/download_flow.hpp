#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/download_saving.hpp"

// One download from the page's offer to its record, the same for every engine. The engine reports
// what happens to the download (it starts, the user answered the Save dialog, it finished or
// failed) and carries out three things when asked (show the Save dialog, write to a path, cancel);
// everything else, every record included, is decided here.
namespace webshell {

// What the downloads of one engine share: the one Save dialog open at a time, and where the
// records go. Owned by the engine; outlives its downloads. UI thread.
class Downloads {
  public:
    using RecordSink = std::function<void(const DownloadRecord&)>;

    // Records go to `sink`; by default to the platform's log route.
    explicit Downloads(RecordSink sink = {});

    SaveDialogGate& save_dialogs() noexcept { return gate_; }
    void record(const DownloadRecord& record) const;

  private:
    SaveDialogGate gate_;
    RecordSink sink_;
};

// What an engine does for one download when its flow asks. Each is called at most once per
// download, on the UI thread; none is called once the download has ended.
struct DownloadActions {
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

// The flow of one download. Owned by the engine's record of the download; used on the UI thread.
class DownloadFlow {
  public:
    DownloadFlow(Downloads& downloads, std::string url, DownloadActions actions);
    DownloadFlow(const DownloadFlow&) = delete;
    DownloadFlow& operator=(const DownloadFlow&) = delete;
    // A download still going when its flow goes (the shell ends) writes nothing more.
    ~DownloadFlow();

    // The engine needs a destination, the server or the link suggesting `suggested_name` (empty:
    // none). The Save dialog is shown unless another is open or `problem` says it cannot be.
    void started(std::string_view suggested_name,
                 DownloadStartProblem problem = DownloadStartProblem::none);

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

    // Ends the flow with `record`; `cancel` drops the download in the engine.
    void end(const DownloadRecord& record, bool cancel);

    Downloads& downloads_;
    std::string url_;
    DownloadActions actions_;
    Stage stage_ = Stage::starting;
    std::optional<SaveDialogGate::Turn> turn_;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
};

}  // namespace webshell
