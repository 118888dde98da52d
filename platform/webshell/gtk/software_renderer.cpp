#include "software_renderer.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace webshell::gtk {

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace

bool is_software_renderer(std::string_view renderer) noexcept {
    // As Mesa and SwiftShader name themselves: "llvmpipe (LLVM 15.0.6, 256 bits)",
    // "softpipe", "Software Rasterizer", "swrast", "SwiftShader Device (LLVM 10.0.0)".
    static constexpr std::array<std::string_view, 5> software = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
    return std::any_of(software.begin(), software.end(), [&](std::string_view name) {
        return contains_ignoring_case(renderer, name);
    });
}

}  // namespace webshell::gtk
