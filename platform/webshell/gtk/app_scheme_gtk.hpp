#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "webshell/config.hpp"

namespace webshell::gtk {

// Registers the record's application-local scheme on `context`: "<app_scheme>://localhost/<path>"
// answers as every engine does (asset_response): the asset stored under "/<path>" in the record's
// asset table, exactly as stored and with no header of the shell's own but its Content-Type; any
// other path or host answers 404. The scheme is a secure, CORS-enabled origin, so its pages
// behave like those of an https origin. UI thread.
void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const Config> config);

}  // namespace webshell::gtk
