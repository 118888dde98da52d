#include "demo_settings.hpp"

#include <charconv>
#include <cstring>

namespace demo {
namespace {

// A whole number in [minimum, maximum] from the variable `name`, or nothing when it is unset.
std::optional<long long> read_number(const std::function<const char*(const char*)>& lookup,
                                     const char* name, long long minimum, long long maximum,
                                     std::vector<std::string>& warnings) {
    const char* value = lookup(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    long long number = 0;
    const char* end = value + std::strlen(value);
    const auto [rest, error] = std::from_chars(value, end, number);
    if (error != std::errc() || rest != end || number < minimum || number > maximum) {
        warnings.push_back(std::string("ignoring ") + name + "=" + value +
                           " (expected a number from " + std::to_string(minimum) + " to " +
                           std::to_string(maximum) + ")");
        return std::nullopt;
    }
    return number;
}

}  // namespace

DemoSettings read_settings(const std::function<const char*(const char*)>& lookup,
                           std::vector<std::string>& warnings) {
    constexpr long long DAY_S = 24 * 60 * 60;
    constexpr long long DAY_MS = DAY_S * 1000;
    DemoSettings settings;
    if (auto ms = read_number(lookup, "CORVESSA_DEMO_START_DELAY_MS", 0, DAY_MS, warnings)) {
        settings.start_delay = std::chrono::milliseconds(*ms);
    }
    if (auto status = read_number(lookup, "CORVESSA_DEMO_HEALTH_STATUS", 100, 599, warnings)) {
        settings.health_status = static_cast<int>(*status);
    }
    if (auto never = read_number(lookup, "CORVESSA_DEMO_NEVER_HEALTHY", 0, 1, warnings);
        never && *never == 1) {
        settings.health_status = 503;
    }
    if (auto ms = read_number(lookup, "CORVESSA_DEMO_HEALTH_DELAY_MS", 0, DAY_MS, warnings)) {
        settings.health_delay = std::chrono::milliseconds(*ms);
    }
    if (auto s = read_number(lookup, "CORVESSA_DEMO_HANG_AFTER_S", 0, DAY_S, warnings)) {
        settings.hang_after = std::chrono::seconds(*s);
    }
    if (auto s = read_number(lookup, "CORVESSA_DEMO_EXIT_AFTER_S", 0, DAY_S, warnings)) {
        settings.exit_after = std::chrono::seconds(*s);
    }
    if (auto calls = read_number(lookup, "CORVESSA_DEMO_PAGE_CALLS", 0, 1, warnings)) {
        settings.page_calls = *calls == 1;
    }
    if (auto downloads = read_number(lookup, "CORVESSA_DEMO_DOWNLOADS", 0, 1, warnings)) {
        settings.downloads = *downloads == 1;
    }
    if (auto frames = read_number(lookup, "CORVESSA_DEMO_FRAMES", 0, 1, warnings)) {
        settings.frames = *frames == 1;
    }
    if (auto storage = read_number(lookup, "CORVESSA_DEMO_STORAGE", 0, 1, warnings)) {
        settings.storage = *storage == 1;
    }
    if (auto save = read_number(lookup, "CORVESSA_DEMO_SAVE", 0, 1, warnings)) {
        settings.save = *save == 1;
    }
    if (auto child = read_number(lookup, "CORVESSA_DEMO_CHILD", 0, 1, warnings)) {
        settings.child = *child == 1;
    }
    if (const char* tries = lookup("CORVESSA_DEMO_LEAVE"); tries != nullptr) {
        settings.leave = tries;
    }
    return settings;
}

}  // namespace demo
