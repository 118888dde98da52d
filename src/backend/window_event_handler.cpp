#include "backend/window_event_handler.hpp"

#include <variant>

#include "backend/backend_process.hpp"
#include "backend/terminate_on_close.hpp"
#include "webshell/app.hpp"

namespace corvessa {

void on_window_event(const webshell::Window& window, const webshell::WindowEvent& event) {
    if (!std::holds_alternative<webshell::window_event::CloseRequested>(event)) {
        return;
    }
    terminate_on_close(window.app().state<BackendProcess>());
}

}  // namespace corvessa
