#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "webshell/acl/acl.hpp"
#include "webshell/url.hpp"

// The application-local origin in one place: its scheme and host, the addresses of its pages,
// the media types its assets are served with, and how a webview's committed page is judged to
// belong to it.
namespace webshell {

// The scheme of the application-local origin is the application's (PageNames::app_scheme, here
// called `app_scheme`); with the scheme "app" the origin is "app://localhost".

// The host of the application-local origin "<app_scheme>://localhost". Requests of the app scheme
// for any other host are answered as not found.
inline constexpr std::string_view APP_LOCAL_HOST = "localhost";

// The address of an application page named by its path relative to the asset table's root: with
// the scheme "app", "index.html" (or "/index.html") gives "app://localhost/index.html".
std::string app_page_url(std::string_view app_scheme, std::string_view relative_path);

// The media type an asset is served with, chosen by the extension of its path (case-insensitive);
// "application/octet-stream" when the extension is unknown.
std::string_view media_type_for_path(std::string_view path) noexcept;

// The origin of a page, judged from the URL of the page committed in the webview: the
// application-local origin for "<app_scheme>://localhost/...", remote with that URL for anything
// else (an empty URL included: no page is committed yet).
CallOrigin origin_of_page(std::string_view app_scheme, std::string_view committed_url);

// The scheme of the asset protocol, through which the shell would serve files to its own pages.
inline constexpr std::string_view ASSET_PROTOCOL_SCHEME = "asset";

// Whether `url` is one of the shell's own pages: any address of the application's scheme or of
// the asset protocol, whatever its host. Only the shell sends a window there.
bool is_shell_page(std::string_view app_scheme, std::string_view url);

// Whether two URLs share scheme, host and port. Unparsable URLs share nothing.
bool same_origin(std::string_view a, std::string_view b);

// The URL of the page a webview shows, as far as page calls are concerned. A page stays the
// calling page until the next one is committed: while a navigation is still provisional the old
// page runs on and may call, and must not borrow the origin of the page it is heading for. Only
// URL changes inside the committed page (history state, fragments), which never change the origin,
// are taken over without a commit. Owned and used by the UI thread.
class CommittedPage {
  public:
    // Pages of `app_scheme` on the local host are application-local.
    explicit CommittedPage(std::string app_scheme) : app_scheme_(std::move(app_scheme)) {}

    // A navigation committed: `url` is the new page.
    void committed(std::string_view url) { url_ = url; }
    // The webview's URL changed outside a commit; taken over only within the committed origin.
    void url_changed(std::string_view url);

    const std::string& url() const noexcept { return url_; }
    CallOrigin origin() const { return origin_of_page(app_scheme_, url_); }

  private:
    std::string app_scheme_;
    std::string url_;  // empty until the first commit
};

}  // namespace webshell
