#pragma once

namespace webshell {
class Builder;
}

namespace corvessa {

// The application's start: assembles the webview shell's builder, builds the configuration
// record on the configuration thread and runs the event loop. Never returns: the process ends
// with status 0 once the last window is gone, or with status 101 after a fatal start-up error.
// Called once, by the entry point, on the thread that becomes the UI thread.
[[noreturn]] void run();

// run() on a given builder of the webview shell instead of one with the shell's defaults: how a
// test build puts the same application on a stand-in engine.
[[noreturn]] void run_on(webshell::Builder builder);

}  // namespace corvessa
