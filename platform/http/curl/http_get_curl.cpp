#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_get.hpp"

namespace http {
namespace {

// curl_global_init must run once before the first handle, and not concurrently with anything
// else of libcurl; every call goes through here.
bool curl_ready() {
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

struct EasyHandleDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

bool is_followed_redirect_status(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The three-digit code of a status line ("HTTP/1.1 200 OK"), or nothing.
std::optional<int> parse_status_line(std::string_view line) {
    if (!starts_with_ignoring_case(line, "HTTP/")) {
        return std::nullopt;
    }
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) {
        return std::nullopt;
    }
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        const unsigned char digit = static_cast<unsigned char>(line[i]);
        if (!std::isdigit(digit)) {
            return std::nullopt;
        }
        status = status * 10 + (digit - '0');
    }
    return status;
}

// Watches the header lines of each response of one exchange (interim, redirects, final).
struct ResponseWatch {
    int max_redirects = 0;
    int redirects_seen = 0;
    std::optional<int> current_status;
    bool current_has_location = false;
    // Set when the final response's headers have ended; the transfer is then stopped.
    std::optional<int> final_status;

    // Returns false to stop the transfer.
    bool on_header_line(std::string_view line) {
        if (auto status = parse_status_line(line)) {
            current_status = status;
            current_has_location = false;
            return true;
        }
        if (starts_with_ignoring_case(line, "Location:")) {
            current_has_location = !trim(line.substr(9)).empty();
            return true;
        }
        if (!trim(line).empty() || !current_status) {
            return true;
        }
        // The blank line that ends a response's headers.
        const int status = *current_status;
        current_status.reset();
        if (status < 200) {
            return true;  // interim response (100 Continue, 103 Early Hints): the real one follows
        }
        if (is_followed_redirect_status(status) && current_has_location) {
            if (redirects_seen >= max_redirects) {
                return false;  // one redirect too many: a failure, with no final status
            }
            ++redirects_seen;
            return true;  // libcurl follows it
        }
        final_status = status;
        return false;  // the body is never read
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto* watch = static_cast<ResponseWatch*>(user);
    const size_t length = size * count;
    try {
        return watch->on_header_line(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        return 0;
    }
}

// Any body byte that still arrives stops the transfer.
size_t on_body(char*, size_t, size_t, void*) noexcept {
    return 0;
}

std::string user_agent() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return std::string("libcurl/") + (info != nullptr ? info->version : LIBCURL_VERSION);
}

bool configure(CURL* handle, const std::string& url, const GetOptions& options,
               ResponseWatch& watch, const std::string& agent) {
    const auto timeout_ms =
        static_cast<long>(std::max<std::chrono::milliseconds::rep>(options.timeout.count(), 1));
    bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK;
    // No proxy, whatever http_proxy, HTTPS_PROXY, ALL_PROXY or NO_PROXY say: the probe is for a
    // server on this machine.
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROXY, "*") == CURLE_OK;
    // One bound on the whole operation, redirects included, counted from the start of the call.
    ok = ok && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_MAXREDIRS,
                                static_cast<long>(std::max(options.max_redirects, 0))) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS,
                                static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS,
                                static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
    // Timeouts by signal would disturb the other threads of the process.
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HTTP_VERSION,
                                static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK;
    // libcurl sends no User-Agent of its own; name it and its version.
    ok = ok && curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HEADERDATA, &watch) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr) == CURLE_OK;
    return ok;
}

}  // namespace

std::optional<int> get_status(const std::string& url, const GetOptions& options) noexcept {
    try {
        if (!curl_ready()) {
            return std::nullopt;
        }
        // A fresh handle per call: no connection survives from one request to the next.
        EasyHandle handle(curl_easy_init());
        if (!handle) {
            return std::nullopt;
        }
        ResponseWatch watch;
        watch.max_redirects = options.max_redirects;
        const std::string agent = user_agent();
        if (!configure(handle.get(), url, options, watch, agent)) {
            return std::nullopt;
        }
        const CURLcode result = curl_easy_perform(handle.get());
        if (watch.final_status) {
            // Stopping the transfer after the final headers surfaces as a write error.
            if (result == CURLE_OK || result == CURLE_WRITE_ERROR) {
                return watch.final_status;
            }
            return std::nullopt;
        }
        if (result != CURLE_OK) {
            return std::nullopt;
        }
        // Completed without the header watch seeing a final response; take libcurl's word.
        long status = 0;
        if (curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status < 200 || status > 999) {
            return std::nullopt;
        }
        return static_cast<int>(status);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace http
