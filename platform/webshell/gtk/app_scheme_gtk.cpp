#include "app_scheme_gtk.hpp"

#include <gio/gio.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "gobject_ptr.hpp"
#include "webshell/app_origin.hpp"
#include "webshell/asset_response.hpp"
#include "webshell/url.hpp"

namespace webshell::gtk {

namespace {

// What the scheme's callback needs, owned by the web context's registration.
struct SchemeAssets {
    std::shared_ptr<const Config> config;
};

struct SoupHeadersUnref {
    void operator()(SoupMessageHeaders* headers) const noexcept {
        soup_message_headers_unref(headers);
    }
};

void finish(WebKitURISchemeRequest* request, const AssetResponse& answer) {
    // The bytes live in the executable for the whole run: no copy.
    GBytesPtr body(g_bytes_new_static(answer.body.data(), answer.body.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
    auto response = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    const std::string reason(answer.reason);
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          reason.c_str());
    const std::string type(answer.content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // Without header fields of its own a scheme response shows pages no Content-Type; the one
    // field set here is the only header the shell adds.
    std::unique_ptr<SoupMessageHeaders, SoupHeadersUnref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", type.c_str());
    // The response takes over the headers' reference.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The answer of the application-local origin; the app scheme on any other host is not found.
AssetResponse answer_for(const AssetTable& assets, WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (uri == nullptr || path == nullptr) {
        return asset_not_found();
    }
    const std::optional<Url> url = Url::parse(uri);
    if (!url || url->host != APP_LOCAL_HOST) {
        return asset_not_found();
    }
    return asset_response(assets, path);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = static_cast<const SchemeAssets*>(data)->config->assets;
    // Exceptions must not unwind into WebKit.
    try {
        finish(request, answer_for(assets, request));
    } catch (const std::exception& error) {
        GError* failure = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.what());
        webkit_uri_scheme_request_finish_error(request, failure);
        g_error_free(failure);
    }
}

void release_assets(gpointer data) {
    std::unique_ptr<SchemeAssets>(static_cast<SchemeAssets*>(data));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const Config> config) {
    const std::string scheme = config->page_names.app_scheme;
    auto assets = std::make_unique<SchemeAssets>(SchemeAssets{std::move(config)});
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, assets.release(),
                                           release_assets);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace webshell::gtk
