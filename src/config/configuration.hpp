#pragma once

#include "webshell/config.hpp"

namespace corvessa {

// The embedded asset table: the loading page under "/index.html" and nothing else, without
// content hashes. The entries refer to bytes compiled into the executable.
webshell::AssetTable embedded_assets();

// Builds the application's configuration record around `assets`. Touches no global state, so it
// may run on any thread. Throws FatalError when a compiled-in constant is defective (a version
// text that is not a semantic version, a window icon of the wrong size).
webshell::Config build_configuration(webshell::AssetTable assets);

}  // namespace corvessa
