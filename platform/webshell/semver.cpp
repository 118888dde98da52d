// Semantic versions as semver.org 2.0.0 defines them:
//   major.minor.patch[-pre.release.ids][+build.ids]
// Numeric parts and numeric pre-release identifiers carry no leading zero; build identifiers
// may. Nothing else is accepted: no "v" prefix, no spaces, no missing part.

#include <algorithm>
#include <charconv>
#include <compare>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "webshell/semver.hpp"

namespace webshell {
namespace {

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// A numeric part: "0" or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!is_numeric(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;  // too large for 64 bits
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones without a leading zero
// when `numeric_without_leading_zero` is set (pre-release, not build metadata).
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    for (const auto id : split(text, '.')) {
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) {
            return false;
        }
        if (numeric_without_leading_zero && is_numeric(id) && id.size() > 1 && id.front() == '0') {
            return false;
        }
    }
    return true;
}

// Precedence of two pre-release identifiers: numeric ones by value, below alphanumeric ones,
// which compare in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // No leading zeros, so the longer one is the larger.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::parse(const std::string& text) {
    std::string_view rest = text;
    SemVer version;

    // Build metadata runs from the first '+' to the end; a pre-release from the first '-' of
    // what precedes it ('-' is an identifier character, so later ones belong to the
    // pre-release).
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        const auto build = rest.substr(plus + 1);
        if (!valid_identifiers(build, false)) {
            return std::nullopt;
        }
        version.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        const auto pre_release = rest.substr(dash + 1);
        if (!valid_identifiers(pre_release, true)) {
            return std::nullopt;
        }
        version.pre_release = std::string(pre_release);
        rest = rest.substr(0, dash);
    }

    const auto core = split(rest, '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    const auto major = parse_number(core[0]);
    const auto minor = parse_number(core[1]);
    const auto patch = parse_number(core[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::weak_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        c != 0) {
        return c;
    }
    // A version with a pre-release ranks below the same version without one.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const auto a_ids = split(a.pre_release, '.');
    const auto b_ids = split(b.pre_release, '.');
    for (std::size_t i = 0; i < a_ids.size() && i < b_ids.size(); ++i) {
        if (const auto c = compare_identifier(a_ids[i], b_ids[i]); c != 0) {
            return c;
        }
    }
    // Equal so far: the longer list of identifiers ranks higher.
    return a_ids.size() <=> b_ids.size();
}

}  // namespace webshell
