#include "webshell/download_saving.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>
#include <utility>

#include "os/files.hpp"
#include "text/utf8.hpp"

namespace webshell {

namespace {

// Unicode's format characters that change the direction text shows in: the embeddings and
// overrides (U+202A-U+202E), the isolates (U+2066-U+2069) and the marks (U+200E, U+200F, U+061C).
bool direction_control(char32_t code_point) {
    return (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0x200E ||
           code_point == 0x200F || code_point == 0x061C;
}

// Characters Windows refuses in a file name, besides the separators and control characters.
bool refused_by_windows(char c) {
    constexpr std::string_view REFUSED = "<>:\"|?*";
    return REFUSED.find(c) != std::string_view::npos;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with or without an extension, name devices on Windows.
bool windows_device_name(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper;
    for (const char c : stem) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (!upper.empty() && upper.back() == ' ') {
        upper.pop_back();
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") {
        return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}

// The longest prefix of `text` of at most `bytes` bytes that ends between two UTF-8 sequences
// (`text` being valid UTF-8).
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// `name` cut to `bytes`, keeping its extension when the extension is short enough to keep.
std::string shortened(const std::string& name, std::size_t bytes) {
    if (name.size() <= bytes) {
        return name;
    }
    constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 32;
    const std::size_t dot = name.rfind('.');
    const std::string_view extension =
        dot != std::string::npos && dot > 0 && name.size() - dot <= MAX_KEPT_EXTENSION_BYTES
            ? std::string_view(name).substr(dot)
            : std::string_view();
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return std::string(utf8_prefix(stem, bytes - extension.size())) + std::string(extension);
}

std::string trimmed(std::string name) {
    // Leading dots would hide the file (and make "." and ".."); trailing dots and spaces are
    // dropped by Windows, which would then save under another name than the one shown.
    const std::size_t first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        return {};
    }
    name.erase(0, first);
    name.erase(name.find_last_not_of(". ") + 1);
    return name;
}

// "name (number).ext" in the folder of `destination`, within one file name.
std::filesystem::path numbered_beside(const std::filesystem::path& destination, int number) {
    const auto name_text = destination.filename().u8string();
    const std::string name(name_text.begin(), name_text.end());
    const std::string mark = " (" + std::to_string(number) + ")";
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string extension = has_extension ? name.substr(dot) : std::string();
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string kept = shortened(
        stem, MAX_FILE_NAME_BYTES - std::min(MAX_FILE_NAME_BYTES, mark.size() + extension.size()));
    const std::string numbered = kept + mark + extension;
    return destination.parent_path() /
           std::filesystem::path(std::u8string(numbered.begin(), numbered.end()));
}

std::string recorded_url(std::string_view url) {
    if (url.size() <= MAX_RECORDED_URL_BYTES) {
        return std::string(url);
    }
    return std::string(utf8_prefix(url, MAX_RECORDED_URL_BYTES)) + "...";
}

std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string_view refusal_text(DownloadRefusal why) {
    switch (why) {
        case DownloadRefusal::dialog_open:
            return "another download's Save dialog is open";
        case DownloadRefusal::no_window:
            return "it comes from no window of the shell";
        case DownloadRefusal::no_temporary_name:
            return "no temporary name is free beside the chosen file";
        case DownloadRefusal::not_tracked:
            return "the web engine gives no way to follow it";
        case DownloadRefusal::dialog_cancelled:
            return "the user cancelled this page's Save dialog moments ago";
        case DownloadRefusal::other_host:
            return "it comes from another host than the window's page";
    }
    return "refused";
}

}  // namespace

std::string offered_file_name(std::string_view suggested) {
    const std::size_t separator = suggested.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        suggested.remove_prefix(separator + 1);
    }
    std::string name;
    for (std::size_t at = 0; at < suggested.size();) {
        const auto sequence = text::read_utf8(suggested.substr(at));
        if (!sequence) {
            name += '_';
            ++at;
            continue;
        }
        const std::size_t length = sequence->length;
        const char c = suggested[at];
        const auto byte = static_cast<unsigned char>(c);
        if (length == 1 && (byte < 0x20 || byte == 0x7f)) {
            // Control characters (a tab or a line break among them) are no part of a name.
        } else if (direction_control(sequence->code_point)) {
            // Nor what would make the name show as another.
        } else if (length == 1 && refused_by_windows(c)) {
            name += '_';
        } else {
            name.append(suggested.substr(at, length));
        }
        at += length;
    }
    name = trimmed(std::move(name));
    if (name.empty()) {
        return std::string(FALLBACK_DOWNLOAD_NAME);
    }
    if (windows_device_name(name)) {
        name.insert(0, "_");
    }
    return trimmed(shortened(name, MAX_FILE_NAME_BYTES));
}

std::optional<std::filesystem::path> temporary_download_path(
    const std::filesystem::path& destination,
    const std::function<bool(const std::filesystem::path&)>& taken) {
    constexpr int MAX_TRIES = 100;
    constexpr std::string_view SUFFIX = ".part";
    // "." + name + "." + a number of two digits at most + SUFFIX, and what the engine adds to it,
    // stay within one file name.
    constexpr std::size_t ROOM = 1 + 1 + 2 + SUFFIX.size() + ENGINE_SUFFIX_ROOM;
    const auto name_text = destination.filename().u8string();
    const std::string name =
        shortened(std::string(name_text.begin(), name_text.end()), MAX_FILE_NAME_BYTES - ROOM);
    for (int attempt = 0; attempt < MAX_TRIES; ++attempt) {
        std::string candidate = "." + name;
        if (attempt > 0) {
            candidate += "." + std::to_string(attempt);
        }
        candidate += SUFFIX;
        auto path = destination.parent_path() /
                    std::filesystem::path(std::u8string(candidate.begin(), candidate.end()));
        if (!taken(path)) {
            return path;
        }
    }
    return std::nullopt;
}

os::Result<std::filesystem::path> put_download_in_place(const std::filesystem::path& temporary,
                                                        const std::filesystem::path& destination,
                                                        bool replace) {
    if (replace) {
        std::error_code error;
        std::filesystem::rename(temporary, destination, error);
        if (!error) {
            return destination;
        }
        discard_partial_download(temporary);
        return os::Error(error.value(), error.message());
    }
    constexpr int MAX_BESIDE = 100;
    for (int number = 0; number < MAX_BESIDE; ++number) {
        const std::filesystem::path candidate =
            number == 0 ? destination : numbered_beside(destination, number);
        auto moved = os::rename_unless_taken(temporary, candidate);
        if (!moved) {
            discard_partial_download(temporary);
            return moved.error();
        }
        if (moved.value()) {
            return candidate;
        }
    }
    discard_partial_download(temporary);
    return os::Failure{"every name beside it is taken"};
}

void discard_partial_download(const std::filesystem::path& temporary) noexcept {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
}

SaveDialogGate::Turn::Turn(Turn&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}

SaveDialogGate::Turn& SaveDialogGate::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        if (gate_ != nullptr) {
            gate_->open_ = false;
        }
        gate_ = std::exchange(other.gate_, nullptr);
    }
    return *this;
}

SaveDialogGate::Turn::~Turn() {
    if (gate_ != nullptr) {
        gate_->open_ = false;
    }
}

std::optional<SaveDialogGate::Turn> SaveDialogGate::take() & noexcept {
    if (open_) {
        return std::nullopt;
    }
    open_ = true;
    return Turn(*this);
}

DownloadRecord download_saved(std::string_view url, const std::filesystem::path& destination) {
    return {PlatformLogLevel::info,
            "download of " + recorded_url(url) + " saved to " + path_text(destination)};
}

DownloadRecord download_saved_beside(std::string_view url, const std::filesystem::path& saved,
                                     const std::filesystem::path& chosen) {
    return {PlatformLogLevel::info, "download of " + recorded_url(url) + " saved to " +
                                        path_text(saved) + ": a file appeared at " +
                                        path_text(chosen) + " while it was downloading"};
}

DownloadRecord download_refused(std::string_view url, DownloadRefusal why) {
    return {PlatformLogLevel::warn,
            "download of " + recorded_url(url) + " refused: " + std::string(refusal_text(why))};
}

DownloadRecord download_not_chosen(std::string_view url) {
    return {PlatformLogLevel::info,
            "download of " + recorded_url(url) + " not saved: the user cancelled the Save dialog"};
}

DownloadRecord download_failed(std::string_view url, const std::filesystem::path& destination,
                               std::string_view reason) {
    // A download can fail before the user chose where it goes.
    const std::string where = destination.empty() ? "" : " to " + path_text(destination);
    return {PlatformLogLevel::warn, "download of " + recorded_url(url) + where + " failed: " +
                                        std::string(reason) + "; nothing was written"};
}

}  // namespace webshell
