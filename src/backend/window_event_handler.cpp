/*
 * Tests the event variant for two alternatives and passes each to its own function, keeping no
 * state between events.
 */
#include "backend/window_event_handler.hpp"

#include <variant>

#include "backend/backend_process.hpp"
#include "backend/terminate_on_close.hpp"
#include "shell/page_lost.hpp"
#include "webshell/app.hpp"

namespace corvessa {

void on_window_event(const webshell::Window& window, const webshell::WindowEvent& event) {
    if (std::holds_alternative<webshell::window_event::PageLost>(event)) {
        show_page_lost(window);
        return;
    }
    if (!std::holds_alternative<webshell::window_event::CloseRequested>(event)) {
        return;
    }
    // Runs synchronously, so the UI thread is held here while the backend's tree ends.
    terminate_on_close(window.app().state<BackendProcess>());
}

}  // namespace corvessa
