#include "save_dialog_win32.hpp"

#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "co_task_string.hpp"
#include "os/win32/wide.hpp"

namespace webshell::win32 {

namespace {

// The user's Downloads folder; empty when the system names none.
std::wstring downloads_folder() {
    return read_wide_string(
        [](PWSTR* out) { return SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, out); });
}

}  // namespace

// The common Save dialog, owned by `owner`, starting in the Downloads folder with `name`; it
// asks before replacing a file. The chosen path, or nothing when the user cancelled.
std::optional<std::filesystem::path> ask_where_to_save(HWND owner, const std::string& name) {
    // Room for the longest path the dialog returns.
    constexpr std::size_t PATH_ROOM = 32768;
    std::wstring file = os::win32::to_wide(name);
    file.resize(PATH_ROOM, L'\0');
    const std::wstring folder = downloads_folder();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = IsWindow(owner) ? owner : nullptr;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                   OFN_NOREADONLYRETURN | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) {
        return std::nullopt;
    }
    return std::filesystem::path(file.c_str());
}

}  // namespace webshell::win32
