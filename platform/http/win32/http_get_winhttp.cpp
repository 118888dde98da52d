#include <windows.h>
// WinHTTP after windows.h.
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "http/http_get.hpp"
#include "http/win32/redirect_target.hpp"
#include "os/win32/wide.hpp"

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetCloser {
    void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
// A session, connection or request handle; closing a request abandons its response unread.
using Internet = std::unique_ptr<void, InternetCloser>;

// WinHTTP sends no User-Agent of its own; this one names the client.
constexpr wchar_t USER_AGENT[] = L"corvessa-http/1.0 (WinHTTP)";

bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Milliseconds left until `deadline`, or nothing once it has passed. WinHTTP reads a timeout of
// 0 as "wait forever", so a budget below one millisecond counts as spent.
std::optional<int> remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 1) {
        return std::nullopt;
    }
    return static_cast<int>(std::min<long long>(left, 0x7fffffff));
}

// Sets the limits of resolving, connecting, sending and waiting for the response to what is
// left until `deadline`; false once it has passed.
bool set_time_limits(HINTERNET request, Clock::time_point deadline) {
    const std::optional<int> left = remaining_ms(deadline);
    if (!left) {
        return false;
    }
    DWORD response_ms = static_cast<DWORD>(*left);
    return WinHttpSetTimeouts(request, *left, *left, *left, *left) &&
           WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms,
                            sizeof(response_ms));
}

// The status code of the response: exactly three digits. The numeric form of the query would
// turn a malformed code such as "2x0" into 2, which would pass for a success.
std::optional<DWORD> query_status(HINTERNET request) {
    wchar_t text[8] = {};
    DWORD size = sizeof(text);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE, WINHTTP_HEADER_NAME_BY_INDEX, text,
                             &size, WINHTTP_NO_HEADER_INDEX) ||
        size != 3 * sizeof(wchar_t)) {
        return std::nullopt;
    }
    DWORD status = 0;
    for (int i = 0; i < 3; ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            return std::nullopt;
        }
        status = status * 10 + static_cast<DWORD>(text[i] - L'0');
    }
    if (status < 100) {
        return std::nullopt;
    }
    return status;
}

std::optional<std::wstring> query_location(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return std::nullopt;
    }
    std::wstring location(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(location.size() * sizeof(wchar_t));
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                             location.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    location.resize(size / sizeof(wchar_t));
    return location;
}

// The answer to one request: its status, and where it redirects to when it is a redirect that
// we follow.
struct Answer {
    DWORD status = 0;
    std::optional<std::wstring> location;
};

// One request on `session` to `url`, with every phase bounded by what is left of the budget.
std::optional<Answer> exchange(HINTERNET session, const std::wstring& url,
                               Clock::time_point deadline) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        return std::nullopt;
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return std::nullopt;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) {
        target = L"/";
    }

    const Internet connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection) {
        return std::nullopt;
    }
    const wchar_t* accept_types[] = {L"*/*", nullptr};
    const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    const Internet request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, accept_types, flags));
    if (!request) {
        return std::nullopt;
    }
    // We count redirects ourselves, so that the one past the limit is a failure rather than a
    // final response. The connection serves this one request: nothing asks to keep it alive.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                          sizeof(disabled))) {
        return std::nullopt;
    }

    // Every phase may take what is left of the budget. Some WinHTTP implementations (Wine's)
    // take the time limit for the response when the request is sent, so it is set before
    // sending, and again afterwards for the implementations that read it when receiving.
    if (!set_time_limits(request.get(), deadline) ||
        !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !set_time_limits(request.get(), deadline) ||
        !WinHttpReceiveResponse(request.get(), nullptr) || Clock::now() > deadline) {
        return std::nullopt;
    }

    Answer answer;
    const std::optional<DWORD> status = query_status(request.get());
    if (!status) {
        return std::nullopt;
    }
    answer.status = *status;
    if (is_redirect(answer.status)) {
        answer.location = query_location(request.get());
    }
    return answer;
}

std::optional<int> get_status_or_throw(const std::string& url, const GetOptions& options) {
    const Clock::time_point deadline = Clock::now() + options.timeout;
    // A fresh session per call: no connection survives from one call to the next, and no proxy
    // is used whatever the system or the environment configures.
    const Internet session(WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return std::nullopt;
    }
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        const std::optional<Answer> answer =
            exchange(session.get(), os::win32::to_wide(current), deadline);
        if (!answer) {
            return std::nullopt;
        }
        // A redirect without a Location is the final response.
        if (!answer->location) {
            return static_cast<int>(answer->status);
        }
        if (redirects >= options.max_redirects) {
            return std::nullopt;
        }
        current = win32::resolve_redirect(current, os::win32::to_utf8(*answer->location));
    }
}

}  // namespace

std::optional<int> get_status(const std::string& url, const GetOptions& options) noexcept {
    try {
        return get_status_or_throw(url, options);
    } catch (...) {
        // Out of memory while building a URL: no response, like every other failure.
        return std::nullopt;
    }
}

}  // namespace http
