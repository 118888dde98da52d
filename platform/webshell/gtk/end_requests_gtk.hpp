#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace webshell::gtk {

// Watches SIGTERM, SIGINT and SIGHUP through the default main context and hands the first of
// them to a callback on the UI thread. Once one has come, the watch lets go of all three, so that
// GLib gives them back their default action: a second signal ends the process at once, even
// while the close that the first began is still under way. Owned and used by the UI thread.
class EndRequestWatch {
  public:
    EndRequestWatch() = default;
    EndRequestWatch(const EndRequestWatch&) = delete;
    EndRequestWatch& operator=(const EndRequestWatch&) = delete;
    ~EndRequestWatch();

    // Starts watching; a later call replaces the callback and keeps the watch.
    void start(std::function<void(std::string_view why)> on_request);
    // Stops watching, if it still does.
    void stop() noexcept;

  private:
    // One watched signal; GLib's source holds a pointer to it.
    struct Source {
        EndRequestWatch* watch;
        int signal;
        const char* name;
        unsigned id = 0;
    };
    static int on_signal(void* source) noexcept;
    void fire(int signal) noexcept;

    std::function<void(std::string_view why)> on_request_;
    std::vector<Source> sources_;
};

}  // namespace webshell::gtk
