#pragma once

#include "webshell/window.hpp"

namespace corvessa {

// The shell gave up bringing back the page of `window`, whose web engine kept failing: an error
// record, and the start-failure notice over the window's start page, as when the backend never
// came up; the user is told to consult the logs and restart. The backend is left alone.
void show_page_lost(const webshell::Window& window);

}  // namespace corvessa
