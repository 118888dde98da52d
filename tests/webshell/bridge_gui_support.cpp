#include "bridge_gui_support.hpp"

#include <atomic>
#include <stdexcept>

#include "shell_harness.hpp"

namespace webshell::testing {
namespace {

// Each call gets its own title prefix, so an old title is never taken for a new answer.
std::string next_marker() {
    static std::atomic<int> counter{0};
    return "call-" + std::to_string(++counter) + ": ";
}

// Evaluates `body` (which sets `out`) in the page and waits for the title that carries `out`.
std::string run_in_page(const Window& window, const std::string& body) {
    const std::string marker = next_marker();
    const std::string script =
        "(async () => { let out; " + body + " document.title = '" + marker + "' + out; })();";
    if (!window.eval(script)) {
        throw std::runtime_error("the window is gone");
    }
    std::string title;
    const bool answered = wait_until([&] {
        title = page_title(window);
        return title.rfind(marker, 0) == 0;
    });
    if (!answered) {
        throw std::runtime_error("the page did not answer; its title is \"" + title + "\"");
    }
    return title.substr(marker.size());
}

// The engine does not keep the order of an object's members on the way to the page, so values
// are written with their object members sorted by name.
constexpr std::string_view SORTED_JSON =
    "const sorted_json = value => Array.isArray(value) ? '[' + value.map(sorted_json).join(',') + "
    "']' : value !== null && typeof value === 'object' ? '{' + Object.keys(value).sort().map("
    "key => JSON.stringify(key) + ':' + sorted_json(value[key])).join(',') + '}' : "
    "JSON.stringify(value); ";

}  // namespace

std::string call_from_page(const Window& window, std::string_view message) {
    std::string body(SORTED_JSON);
    body +=
        "const channel = window.webkit && window.webkit.messageHandlers && "
        "window.webkit.messageHandlers.corvessa; "
        "if (!channel) { out = 'no channel'; } else { "
        "try { out = 'resolved ' + sorted_json(await channel.postMessage(";
    body += message;
    body +=
        ")); } catch (error) { "
        "out = 'rejected ' + (error instanceof Error ? error.message : String(error)); } }";
    return run_in_page(window, body);
}

std::string shell_like_globals(const Window& window) {
    return run_in_page(window,
                       "out = JSON.stringify(Object.getOwnPropertyNames(window).filter("
                       "name => /corvessa|^__/i.test(name)));");
}

}  // namespace webshell::testing
