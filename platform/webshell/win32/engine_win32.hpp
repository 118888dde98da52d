#pragma once

#include <memory>

#include "webshell/engine.hpp"
#include "webview_environment.hpp"

namespace webshell::win32 {

// The Win32 engine creating its webviews' environments through `factory`: the real loader in
// the product (make_default_engine), a stand-in where no WebView2 Runtime exists. Any thread.
std::shared_ptr<engine::Engine> make_win32_engine(EnvironmentFactory factory);

}  // namespace webshell::win32
