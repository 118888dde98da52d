#pragma once

#include <chrono>
#include <string>

namespace corvessa {

// The backend's health endpoint on the loopback interface.
inline constexpr const char* HEALTH_URL = "http://127.0.0.1:8000/api/health";

// Bound on one probe, counted from its start: connecting, sending and receiving the status line
// and headers of the final response.
inline constexpr std::chrono::milliseconds PROBE_TIMEOUT = std::chrono::seconds(2);

// Redirect responses a probe follows in a row; one more is a failed probe.
inline constexpr int PROBE_MAX_REDIRECTS = 4;

// One health request to HEALTH_URL. True when a final response with a status below 400 arrived
// within PROBE_TIMEOUT; false for every other outcome. Never throws, never logs; any thread.
bool backend_healthy() noexcept;

// The same probe against any URL, so that it can be exercised on test servers.
bool probe_url(const std::string& url) noexcept;

}  // namespace corvessa
