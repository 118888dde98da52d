#pragma once

#include <string>
#include <string_view>

#include "com_callback.hpp"
#include "platform_log_win32.hpp"

namespace webshell::win32 {

// The later interface `Later` (`interface_name`, of IID `id`) of one of the runtime's objects,
// where the runtime has it. Where it does not, a warning says the runtime is too old to do `what`
// and the answer is null: the shell goes on without that feature.
template <class Later, class Object>
ComPtr<Later> later_interface(Object& object, const IID& id, std::string_view interface_name,
                              std::string_view what) {
    ComPtr<Later> later;
    if (SUCCEEDED(object.QueryInterface(id, &later)) && later) {
        return later;
    }
    platform_log(PlatformLogLevel::warn, "the WebView2 runtime is too old to " + std::string(what) +
                                             " (" + std::string(interface_name) + ")");
    return nullptr;
}

}  // namespace webshell::win32
