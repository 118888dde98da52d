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
    // final response.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                          sizeof(disabled))) {
        return std::nullopt;
    }

    // Connecting and sending get what is left of the budget...
    std::optional<int> left = remaining_ms(deadline);
    if (!left || !WinHttpSetTimeouts(request.get(), *left, *left, *left, *left)) {
        return std::nullopt;
    }
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return std::nullopt;
    }
    // ...and waiting for the status line and headers gets what they left over.
    left = remaining_ms(deadline);
    if (!left) {
        return std::nullopt;
    }
    DWORD receive_ms = static_cast<DWORD>(*left);
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive_ms,
                          sizeof(receive_ms)) ||
        !WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive_ms,
                          sizeof(receive_ms))) {
        return std::nullopt;
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr) || Clock::now() > deadline) {
        return std::nullopt;
    }

    Answer answer;
    DWORD size = sizeof(answer.status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &answer.status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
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
        if (redirects == options.max_redirects) {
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
