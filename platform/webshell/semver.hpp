#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace webshell {

// A semantic version: major.minor.patch with optional pre-release and build metadata.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    // Strict semver.org 2.0.0 text; nullopt for anything else.
    static std::optional<SemVer> parse(const std::string& text);
    // Equality of every field, build metadata included.
    friend bool operator==(const SemVer&, const SemVer&) = default;
    // Precedence: a pre-release ranks below its release, build metadata is ignored.
    friend std::weak_ordering operator<=>(const SemVer& a, const SemVer& b);
};

}  // namespace webshell
