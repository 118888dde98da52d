#pragma once

#include "webshell/window.hpp"

namespace corvessa {

// The loading page's colours (loading/index.html: its background, its ring and the ring's light
// top), which the main window shows by itself until the web engine has painted the page.
inline constexpr webshell::Placeholder LOADING_LOOK{
    .background = 0x1e1e1e, .ring = 0x444444, .arc = 0xe6e6e6};

}  // namespace corvessa
