#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/supervisor.hpp"

namespace corvessa::testing {

using namespace std::chrono_literals;
using Duration = SupervisorEnv::Clock::duration;

// One call the supervisor made, stamped with the virtual time at which it began.
struct Event {
    enum class Kind { sleep, probe, log, eval, navigate, restart };
    Kind kind = Kind::sleep;
    Duration at{};
    Duration slept{};                  // sleep
    bool healthy = false;              // probe
    LogLevel level = LogLevel::trace;  // log
    std::string target;                // log
    std::string text;                  // log message, script or URL
    std::string file;                  // log: the place the record carries
    std::uint_least32_t line = 0;      // log
};

// Thrown by the fake probe when its script has run out; ends a run that would otherwise go on
// monitoring forever.
struct ScriptEnd {};

// The supervisor's world in virtual time: the clock moves only through sleeps and probes, probe
// answers come from a script, and every call is recorded. Used by one test thread.
class FakeEnv final : public SupervisorEnv {
  public:
    // Answers of successive probes; once they are used up, `then` answers every probe, or the run
    // ends (ScriptEnd) when `then` is empty.
    std::vector<bool> answers;
    std::optional<bool> then;
    // How much virtual time each probe takes.
    Duration probe_cost = 0ms;
    // Whether window requests fail, as they do once the window is gone.
    bool window_gone = false;
    // What a restart does; by default it succeeds at once.
    std::function<RestartOutcome()> on_restart = [] { return RestartOutcome::relaunched; };

    // What successive port checks find; once used up, the backend holds the port.
    std::vector<PortHolder> port_holders;
    // The virtual times at which the port was checked.
    std::vector<Duration> port_checks;

    std::vector<Event> events;

    Clock::time_point now() override { return EPOCH + elapsed_; }

    void sleep(Clock::duration duration) override {
        record(Event::Kind::sleep).slept = duration;
        elapsed_ += duration;
    }

    bool probe() override {
        bool healthy = false;
        if (next_answer_ < answers.size()) {
            healthy = answers[next_answer_++];
        } else if (then) {
            healthy = *then;
        } else {
            throw ScriptEnd{};
        }
        // A supervisor that never stops would otherwise hang the test.
        if (++probes_ > 100'000) {
            throw std::runtime_error("runaway supervisor: too many probes");
        }
        record(Event::Kind::probe).healthy = healthy;
        elapsed_ += probe_cost;
        return healthy;
    }

    void log(LogLevel level, std::string_view target, std::string_view message,
             SourcePlace place) override {
        Event& event = record(Event::Kind::log);
        event.level = level;
        event.target = target;
        event.text = message;
        event.file = place.file;
        event.line = place.line;
    }

    os::Result<void> eval(std::string_view script) override {
        record(Event::Kind::eval).text = script;
        return window_result();
    }

    os::Result<void> navigate(std::string_view url) override {
        record(Event::Kind::navigate).text = url;
        return window_result();
    }

    RestartOutcome restart() override {
        record(Event::Kind::restart);
        return on_restart();
    }

    PortHolder check_port_holder() override {
        const std::size_t index = port_checks.size();
        port_checks.push_back(elapsed_);
        return index < port_holders.size() ? port_holders[index] : PortHolder{};
    }

    // Virtual time since the start of the run.
    Duration elapsed() const { return elapsed_; }

  private:
    // An arbitrary origin: the supervisor must measure from its own start instant.
    static constexpr Clock::time_point EPOCH = Clock::time_point{} + 1000h;

    Event& record(Event::Kind kind) {
        Event& event = events.emplace_back();
        event.kind = kind;
        event.at = elapsed_;
        return event;
    }

    os::Result<void> window_result() const {
        if (window_gone) {
            return os::Failure{"the window is gone"};
        }
        return {};
    }

    Duration elapsed_ = 0ms;
    std::size_t next_answer_ = 0;
    std::size_t probes_ = 0;
};

// Runs supervise_backend until it returns by itself (true) or the probe script runs out (false).
inline bool run_until_end(FakeEnv& env) {
    try {
        supervise_backend(env);
        return true;
    } catch (const ScriptEnd&) {
        return false;
    }
}

// The events as short lines, for comparing whole sequences:
//   "probe ok", "probe failed", "sleep 300ms", "WARN backend ...", "eval reconnecting",
//   "navigate http://...", "restart".
std::vector<std::string> trace(const std::vector<Event>& events);

// How many events of one kind were recorded.
std::size_t count(const std::vector<Event>& events, Event::Kind kind);

// The recorded log records, as "LEVEL message".
std::vector<std::string> log_lines(const std::vector<Event>& events);

// Whether every recorded log record carries the target app_lib.
bool all_records_app_lib(const std::vector<Event>& events);

// n failed probes followed by one healthy probe, or n failed probes when `then_healthy` is false.
std::vector<bool> failures(std::size_t n, bool then_healthy);

// Concatenates probe scripts, or expected traces.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace corvessa::testing
