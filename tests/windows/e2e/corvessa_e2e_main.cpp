// corvessa-e2e.exe, built for the Windows end-to-end tests only: the application exactly as
// corvessa.exe runs it (the same run, setup hook, backend launch, supervisor and logging), on the
// Win32 engine, whose webviews come from the stand-in WebView2 runtime instead of Microsoft's
// loader. Wine cannot run the real runtime, and the loader cannot be pointed at a stand-in.

#include "fake_webview2.hpp"
#include "lib.hpp"
#include "webshell/app.hpp"
#include "webshell/win32/engine_win32.hpp"

int main(int /*argc*/, char** /*argv*/) {
    corvessa::run_on(webshell::engine::builder_on(
        webshell::win32::make_win32_engine(fake_webview2::environment_factory())));
}
