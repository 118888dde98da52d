#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// Where a redirect leads: the Location header's reference resolved against the URL that answered
// with it (RFC 3986, section 5.2). WinHTTP follows no redirect for us (we count them ourselves),
// so it does not resolve them either. Pure string work, private to the WinHTTP client.
namespace http::win32 {

// Removes "." and ".." segments from an absolute path (RFC 3986, section 5.2.4).
inline std::string remove_dot_segments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const std::size_t next = input.find('/', 1);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

// `base` is an absolute http or https URL; `reference` is a Location value, absolute or
// relative. The fragment of the reference is dropped: it never reaches the server.
inline std::string resolve_redirect(std::string_view base, std::string_view reference) {
    if (const std::size_t hash = reference.find('#'); hash != std::string_view::npos) {
        reference = reference.substr(0, hash);
    }
    const auto is_scheme_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    };
    // An absolute reference has a scheme: letters and the like up to the first ':', before any
    // '/', '?' or '#'.
    const std::size_t colon = reference.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(reference[0])) &&
        std::all_of(reference.begin(), reference.begin() + colon, is_scheme_char)) {
        return std::string(reference);
    }

    // Split the base: scheme "://" authority, then path, then query.
    if (const std::size_t hash = base.find('#'); hash != std::string_view::npos) {
        base = base.substr(0, hash);
    }
    const std::size_t scheme_end = base.find("://");
    const std::string_view scheme = base.substr(0, scheme_end);
    const std::size_t authority_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const std::size_t path_start = std::min(base.find_first_of("/?", authority_start), base.size());
    const std::string_view origin = base.substr(0, path_start);
    const std::size_t query_start = std::min(base.find('?', path_start), base.size());
    const std::string_view base_path = base.substr(path_start, query_start - path_start);

    if (reference.starts_with("//")) {
        return std::string(scheme) + ":" + std::string(reference);
    }
    if (reference.empty()) {
        return std::string(base);
    }
    const std::size_t reference_query = std::min(reference.find('?'), reference.size());
    const std::string_view reference_path = reference.substr(0, reference_query);
    const std::string_view query = reference.substr(reference_query);
    std::string path;
    if (reference_path.empty()) {
        path = base_path.empty() ? "/" : std::string(base_path);
    } else if (reference_path.starts_with('/')) {
        path = remove_dot_segments(reference_path);
    } else {
        const std::size_t slash = base_path.rfind('/');
        const std::string directory =
            slash == std::string_view::npos ? "/" : std::string(base_path.substr(0, slash + 1));
        path = remove_dot_segments(directory + std::string(reference_path));
    }
    return std::string(origin) + path + std::string(query);
}

}  // namespace http::win32
