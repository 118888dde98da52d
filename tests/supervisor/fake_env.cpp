/*
 * Turns the event list that FakeEnv records into strings, counts and yes/no answers for the tests
 * to compare, and builds the probe scripts that drive a run. Rendering keeps the recorded order,
 * and full traces and log-only listings build a log line the same way, so expected lines can be
 * shared between them. The functions hold no state and leave the events unchanged.
 */
#include "fake_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvessa::testing {

namespace {

// Only an exact match gets a short name; any other script is returned whole, so an altered notice
// shows up in full in a failing trace.
std::string script_name(const std::string& script) {
    if (script == START_FAILURE_NOTICE) return "start-failure notice";
    if (script == RECONNECTING_NOTICE) return "reconnecting notice";
    if (script == RESTART_FAILURE_NOTICE) return "restart-failure notice";
    return script;
}

// Spelled out here so the tests do not depend on the logger's own table.
std::string level_name(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return "ERROR";
        case LogLevel::warn:
            return "WARN";
        case LogLevel::info:
            return "INFO";
        case LogLevel::debug:
            return "DEBUG";
        case LogLevel::trace:
            return "TRACE";
    }
    return "?";
}

}  // namespace

// Gives one line per event, so line i describes events[i]; the WindowGone test relies on this to
// pair lines with times. A new kind without a case here would add no line and shift that pairing.
std::vector<std::string> trace(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& event : events) {
        switch (event.kind) {
            case Event::Kind::sleep:
                // The cast truncates: a sleep of 300.9 ms also reads "sleep 300ms".
                lines.push_back(
                    "sleep " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::milliseconds>(event.slept)
                            .count()) +
                    "ms");
                break;
            case Event::Kind::probe:
                lines.push_back(event.healthy ? "probe ok" : "probe failed");
                break;
            case Event::Kind::log:
                lines.push_back(level_name(event.level) + " " + event.text);
                break;
            case Event::Kind::eval:
                lines.push_back("eval " + script_name(event.text));
                break;
            case Event::Kind::navigate:
                lines.push_back("navigate " + event.text);
                break;
            case Event::Kind::restart:
                lines.push_back("restart");
                break;
        }
    }
    return lines;
}

std::size_t count(const std::vector<Event>& events, Event::Kind kind) {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [kind](const Event& event) { return event.kind == kind; }));
}

std::vector<std::string> log_lines(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& event : events) {
        if (event.kind == Event::Kind::log) {
            lines.push_back(level_name(event.level) + " " + event.text);
        }
    }
    return lines;
}

bool all_records_app_lib(const std::vector<Event>& events) {
    // Other kinds pass, so the result is also true when nothing was logged.
    return std::all_of(events.begin(), events.end(), [](const Event& event) {
        return event.kind != Event::Kind::log || event.target == "app_lib";
    });
}

std::vector<bool> failures(std::size_t n, bool then_healthy) {
    // Parentheses give n copies of false: failures(2, true) is false, false, true, and failures(0,
    // true) is a single true.
    std::vector<bool> script(n, false);
    if (then_healthy) {
        script.push_back(true);
    }
    return script;
}

}  // namespace corvessa::testing
