#include "backend/port_holder.hpp"

#include <fmt/format.h>

#include <string_view>

namespace corvessa {
namespace {

constexpr std::string_view PORT_TEXT = "127.0.0.1:8000";

PortHolder unknown(std::string_view why) {
    return {PortHolder::Verdict::unknown,
            fmt::format("cannot tell which process holds {} ({}); its pages are shown as the "
                        "backend's",
                        PORT_TEXT, why)};
}

}  // namespace

PortHolder judge_port_holders(const os::Result<std::vector<os::Listener>>& listeners,
                              const std::function<bool(long)>& in_backend_tree,
                              const std::function<std::string(long)>& name_of) {
    if (!listeners) {
        return unknown(os::describe(listeners.error()));
    }
    if (listeners.value().empty()) {
        return unknown("no listening socket was found");
    }
    bool owner_missing = false;
    for (const auto& listener : listeners.value()) {
        if (!listener.pid) {
            owner_missing = true;
        } else if (!in_backend_tree(*listener.pid)) {
            const std::string name = name_of(*listener.pid);
            return {PortHolder::Verdict::stranger,
                    fmt::format("{} is held by process {} ({}), not by the backend", PORT_TEXT,
                                *listener.pid, name.empty() ? "?" : name)};
        }
    }
    if (owner_missing) {
        return unknown("the system does not say who holds a socket listening on it");
    }
    return {PortHolder::Verdict::backend, {}};
}

}  // namespace corvessa
