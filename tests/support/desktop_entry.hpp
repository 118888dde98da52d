#pragma once

// Values read from a freedesktop desktop entry file (`.desktop`), without the code under test.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// The value of the first `key=` line of the desktop entry `file`; none when there is no such
// line or the file cannot be read. The [Desktop Entry] group comes first in the file, so its
// keys win over those of any later group.
inline std::optional<std::string> desktop_entry_value(const std::filesystem::path& file,
                                                      std::string_view key) {
    std::ifstream in(file);
    const std::string prefix = std::string(key) + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) {
            return line.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace test_support
