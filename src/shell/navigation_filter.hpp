#pragma once

#include "webshell/url.hpp"

namespace corvessa {

// Decides whether the main window may go to `url`: the shell's own pages (application-local
// scheme and "asset") and anything on host "127.0.0.1" are allowed, everything else refused.
// Pure; called on the UI thread before every navigation of the main window.
bool allow_navigation(const webshell::Url& url);

}  // namespace corvessa
