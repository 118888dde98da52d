#include "app_local_address.hpp"

#include <algorithm>
#include <cctype>

#include "webshell/app_origin.hpp"
#include "webshell/url.hpp"

namespace webshell::win32 {

namespace {

// The application-local origin as the rest of the shell writes it: "corvessa://localhost".
std::string app_origin() {
    std::string origin(APP_LOCAL_SCHEME);
    origin += "://";
    origin += APP_LOCAL_HOST;
    return origin;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The rest of `url` after `origin` when `url` is on that origin (scheme and host compared
// without regard to case, and the origin ends there), else nullopt.
std::optional<std::string_view> rest_after(std::string_view url, std::string_view origin) {
    if (url.size() < origin.size() || !equal_ignoring_case(url.substr(0, origin.size()), origin)) {
        return std::nullopt;
    }
    const std::string_view rest = url.substr(origin.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
        return std::nullopt;  // "https://corvessa.localhost.example.com/", a port, user info
    }
    return rest;
}

std::string moved(std::string_view url, std::string_view from, std::string_view to) {
    const auto rest = rest_after(url, from);
    if (!rest) {
        return std::string(url);
    }
    std::string result(to);
    result += rest->empty() ? std::string_view("/") : *rest;
    return result;
}

}  // namespace

std::string to_engine_url(std::string_view url) {
    return moved(url, app_origin(), ENGINE_APP_ORIGIN);
}

std::string from_engine_url(std::string_view url) {
    return moved(url, ENGINE_APP_ORIGIN, app_origin());
}

std::optional<std::string> asset_path_of(std::string_view engine_url) {
    const auto rest = rest_after(engine_url, ENGINE_APP_ORIGIN);
    if (!rest) {
        return std::nullopt;
    }
    std::string_view path = rest->substr(0, rest->find_first_of("?#"));
    if (path.empty()) {
        return std::string("/");
    }
    return std::string(path);
}

}  // namespace webshell::win32
