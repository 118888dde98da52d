#include "app_local_address.hpp"

#include <algorithm>
#include <cctype>

#include "webshell/app_origin.hpp"
#include "webshell/url.hpp"

namespace webshell::win32 {

namespace {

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
        return std::nullopt;  // "https://app.localhost.example.com/", a port, user info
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

AppLocalAddress::AppLocalAddress(std::string_view app_scheme)
    : app_origin_(std::string(app_scheme) + "://" + std::string(APP_LOCAL_HOST)),
      engine_origin_("https://" + std::string(app_scheme) + "." + std::string(APP_LOCAL_HOST)) {}

std::string AppLocalAddress::to_engine_url(std::string_view url) const {
    return moved(url, app_origin_, engine_origin_);
}

std::string AppLocalAddress::from_engine_url(std::string_view url) const {
    return moved(url, engine_origin_, app_origin_);
}

std::optional<std::string> AppLocalAddress::asset_path_of(std::string_view engine_url) const {
    const auto rest = rest_after(engine_url, engine_origin_);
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
