#include "webshell/app_origin.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <utility>

namespace webshell {

std::string app_page_url(std::string_view app_scheme, std::string_view relative_path) {
    while (!relative_path.empty() && relative_path.front() == '/') {
        relative_path.remove_prefix(1);
    }
    std::string url(app_scheme);
    url += "://";
    url += APP_LOCAL_HOST;
    url += '/';
    url += relative_path;
    return url;
}

std::string_view media_type_for_path(std::string_view path) noexcept {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> TYPES{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"ico", "image/x-icon"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
        {"woff2", "font/woff2"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    const std::string_view extension = path.substr(dot + 1);
    const auto same = [extension](std::string_view known) {
        return std::equal(
            extension.begin(), extension.end(), known.begin(), known.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    for (const auto& [known, type] : TYPES) {
        if (same(known)) {
            return type;
        }
    }
    return "application/octet-stream";
}

CallOrigin origin_of_page(std::string_view app_scheme, std::string_view committed_url) {
    const std::optional<Url> url = Url::parse(std::string(committed_url));
    if (url && url->scheme == app_scheme && url->host == APP_LOCAL_HOST) {
        return AppLocal{};
    }
    return Remote{std::string(committed_url)};
}

namespace {

// Whether `url` starts with `scheme` and a colon, the scheme in any case. Asked about every
// navigation, so it reads the text in place.
bool has_scheme(std::string_view url, std::string_view scheme) {
    if (url.size() <= scheme.size() || url[scheme.size()] != ':') {
        return false;
    }
    return std::equal(scheme.begin(), scheme.end(), url.begin(), [](char lower, char written) {
        return lower == std::tolower(static_cast<unsigned char>(written));
    });
}

}  // namespace

bool is_shell_page(std::string_view app_scheme, std::string_view url) {
    return has_scheme(url, app_scheme) || has_scheme(url, ASSET_PROTOCOL_SCHEME);
}

bool same_origin(std::string_view a, std::string_view b) {
    const std::optional<Url> first = Url::parse(std::string(a));
    const std::optional<Url> second = Url::parse(std::string(b));
    return first && second && first->scheme == second->scheme && first->host == second->host &&
           first->port == second->port;
}

void CommittedPage::url_changed(std::string_view url) {
    if (same_origin(url_, url)) {
        url_ = url;
    }
}

}  // namespace webshell
