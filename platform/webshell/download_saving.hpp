#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/result.hpp"
#include "webshell/platform_log.hpp"

// Saving what a page offers for download, the same for every engine: the engine shows the
// system's Save dialog with the name below, in the user's Downloads folder, and the file the user
// chose is written under a temporary name beside it, put in place only once complete. A page never
// names a path, and nothing is written without the user's choice.
namespace webshell {

// The name offered when the server and the link suggest none that can be used.
inline constexpr std::string_view FALLBACK_DOWNLOAD_NAME = "download";

// The longest file name, in bytes, that the file systems we write to take.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

// The file name the Save dialog offers for a download, from the one the server
// (Content-Disposition) or the link (download attribute) suggests: the last component only, with
// no directory, no "." or "..", no leading dots (hidden files), no control characters, no
// characters that change the direction text shows in (which would make "invoice\u202Efdp.exe"
// show as "invoiceexe.pdf"), none of the characters Windows refuses in a name, no trailing dots or
// spaces, not a device name of Windows, valid UTF-8 and at most MAX_FILE_NAME_BYTES long (the
// extension kept); FALLBACK_DOWNLOAD_NAME when nothing is left.
std::string offered_file_name(std::string_view suggested);

// The temporary file that a download to `destination` is written to: hidden, in the same folder
// (so that putting it in place is a rename on one file system), not `taken` yet, and short enough
// that the engine's own working name for it (up to ENGINE_SUFFIX_ROOM bytes longer) is still a
// valid file name, however long the chosen name. Nothing when every candidate is taken.
std::optional<std::filesystem::path> temporary_download_path(
    const std::filesystem::path& destination,
    const std::function<bool(const std::filesystem::path&)>& taken);

// The bytes an engine may add to the name it is told to write to, for a working file of its own.
inline constexpr std::size_t ENGINE_SUFFIX_ROOM = 16;

// Puts a complete download in place: renames `temporary` to `destination`. What is at
// `destination` is replaced only when `replace` says the user agreed to it; otherwise, should a
// file have appeared there meanwhile, the download goes beside it as "name (1).ext", "name
// (2).ext", ... The path it went to; when it cannot be put anywhere the temporary file is removed,
// so that nothing of the download stays behind.
os::Result<std::filesystem::path> put_download_in_place(const std::filesystem::path& temporary,
                                                        const std::filesystem::path& destination,
                                                        bool replace);

// Removes what a failed or cancelled download left at `temporary`; none there is fine.
void discard_partial_download(const std::filesystem::path& temporary) noexcept;

// The one Save dialog the shell shows at a time: a download that comes while one is open is
// refused. Owned by the engine; used on the UI thread.
class SaveDialogGate {
  public:
    // Holds the dialog open until destroyed. Move-only; must not outlive its gate.
    class Turn {
      public:
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

      private:
        friend class SaveDialogGate;
        explicit Turn(SaveDialogGate& gate) noexcept : gate_(&gate) {}
        SaveDialogGate* gate_;
    };

    // The turn to show a dialog, or nothing while another one is open. Only a gate that outlives
    // the call can give one: a turn taken from a temporary would point at a dead gate.
    std::optional<Turn> take() & noexcept;
    std::optional<Turn> take() && = delete;
    bool dialog_open() const noexcept { return open_; }

  private:
    bool open_ = false;
};

// Why a download was refused: nothing of it is written.
enum class DownloadRefusal {
    dialog_open,        // another download's Save dialog is open
    no_window,          // the download comes from no window the dialog could belong to
    no_temporary_name,  // every temporary name beside the chosen file is taken
    not_tracked,        // the engine gives no handle to follow the download by
    dialog_cancelled,   // the user just cancelled a Save dialog of the same page
    other_host,         // it comes from another host than the window's page
};

// The log record of one download: what came of it.
struct DownloadRecord {
    PlatformLogLevel level = PlatformLogLevel::info;
    std::string message;
    friend bool operator==(const DownloadRecord&, const DownloadRecord&) = default;
};

DownloadRecord download_saved(std::string_view url, const std::filesystem::path& destination);
// Saved to `saved` beside `chosen`, where a file appeared while the download ran.
DownloadRecord download_saved_beside(std::string_view url, const std::filesystem::path& saved,
                                     const std::filesystem::path& chosen);
DownloadRecord download_refused(std::string_view url, DownloadRefusal why);
DownloadRecord download_not_chosen(std::string_view url);
// `destination` is empty when the download failed before the user chose one.
DownloadRecord download_failed(std::string_view url, const std::filesystem::path& destination,
                               std::string_view reason);

// The longest part of a download's address that its records carry: a data: address holds the
// whole file.
inline constexpr std::size_t MAX_RECORDED_URL_BYTES = 200;

}  // namespace webshell
