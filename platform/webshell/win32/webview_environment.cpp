#include "webview_environment.hpp"

#include <filesystem>

#include "os/files.hpp"

namespace webshell::win32 {

namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_dir, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed);

constexpr wchar_t LOADER[] = L"WebView2Loader.dll";

}  // namespace

EnvironmentFactory loader_environment_factory() {
    return [](const std::wstring& user_data_dir,
              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) -> HRESULT {
        // By full path: the loader beside the executable, never one found on the search path.
        // Loaded once and kept for the process's life, as the environment needs it.
        const auto dir = os::executable_dir();
        if (!dir) {
            return HRESULT_FROM_WIN32(static_cast<DWORD>(dir.error().code));
        }
        const std::wstring path = (dir.value() / LOADER).wstring();
        const HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (loader == nullptr) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        const auto create = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(
            GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
        if (create == nullptr) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        // No browser folder: the installed runtime. No options: the defaults.
        return create(nullptr, user_data_dir.c_str(), nullptr, completed);
    };
}

}  // namespace webshell::win32
