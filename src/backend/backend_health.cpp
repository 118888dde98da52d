#include "backend/backend_health.hpp"

#include "http/http_get.hpp"

namespace corvessa {

bool probe_url(const std::string& url) noexcept {
    http::GetOptions options;
    options.timeout = PROBE_TIMEOUT;
    options.max_redirects = PROBE_MAX_REDIRECTS;
    const auto status = http::get_status(url, options);
    return status.has_value() && *status < 400;
}

bool backend_healthy() noexcept {
    try {
        return probe_url(HEALTH_URL);
    } catch (...) {
        return false;  // the URL's string could not be built
    }
}

}  // namespace corvessa
