#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace webshell::win32 {

// The system's Save dialog, modal to `owner` (none when it is no window any more), starting in the
// user's Downloads folder with `name` (UTF-8); it asks before replacing a file. The chosen path,
// or nothing when the user cancelled. UI thread.
std::optional<std::filesystem::path> ask_where_to_save(HWND owner, const std::string& name);

}  // namespace webshell::win32
