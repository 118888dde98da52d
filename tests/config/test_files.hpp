#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

// Reads a file of the source tree, whole, for comparison with what was compiled in.
inline std::vector<std::uint8_t> read_source_file(const std::filesystem::path& relative) {
    const auto path = std::filesystem::path(CORVESSA_SOURCE_DIR) / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
