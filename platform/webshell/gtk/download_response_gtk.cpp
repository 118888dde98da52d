#include "download_response_gtk.hpp"

#include <libsoup/soup.h>

#include <cctype>
#include <cstddef>
#include <string_view>

namespace webshell::gtk {

namespace {

bool is_attachment(std::string_view disposition) {
    while (!disposition.empty() && (disposition.front() == ' ' || disposition.front() == '\t')) {
        disposition.remove_prefix(1);
    }
    constexpr std::string_view ATTACHMENT = "attachment";
    if (disposition.size() < ATTACHMENT.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ATTACHMENT.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(disposition[i])) != ATTACHMENT[i]) {
            return false;
        }
    }
    const std::string_view rest = disposition.substr(ATTACHMENT.size());
    return rest.empty() || rest.front() == ';' || rest.front() == ' ' || rest.front() == '\t';
}

}  // namespace

bool download_only(WebKitResponsePolicyDecision* decision) {
    if (webkit_response_policy_decision_is_mime_type_supported(decision) == FALSE) {
        return true;
    }
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers =
        response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (headers == nullptr) {
        return false;
    }
    const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
    return disposition != nullptr && is_attachment(disposition);
}

}  // namespace webshell::gtk
