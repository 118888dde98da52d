# The WebView2 SDK for the Windows build: Microsoft's NuGet package, restored by
# tools/install-deps.sh --test into build-deps/nuget at the version pinned in
# tools/webview2/webview2.csproj. Never part of the sources.
#
# Defines the interface target webview2_sdk (the SDK's headers, with our mingw-w64 shims) and
# WEBVIEW2_LOADER_DLL, the x64 loader that ships beside the executable.
file(READ ${PROJECT_SOURCE_DIR}/tools/webview2/webview2.csproj webview2_project)
if(NOT webview2_project MATCHES "\"Microsoft\\.Web\\.WebView2\" Version=\"([0-9.]+)\"")
    message(FATAL_ERROR "tools/webview2/webview2.csproj names no version of Microsoft.Web.WebView2")
endif()
set(WEBVIEW2_VERSION ${CMAKE_MATCH_1})
set(CORVESSA_WEBVIEW2_DIR
    ${PROJECT_SOURCE_DIR}/build-deps/nuget/microsoft.web.webview2/${WEBVIEW2_VERSION}
    CACHE PATH "The restored Microsoft.Web.WebView2 package")

set(WEBVIEW2_LOADER_DLL ${CORVESSA_WEBVIEW2_DIR}/build/native/x64/WebView2Loader.dll)
if(NOT EXISTS ${CORVESSA_WEBVIEW2_DIR}/build/native/include/WebView2.h
        OR NOT EXISTS ${WEBVIEW2_LOADER_DLL})
    message(FATAL_ERROR "The WebView2 SDK ${WEBVIEW2_VERSION} is missing from "
        "${CORVESSA_WEBVIEW2_DIR}: run tools/install-deps.sh --test (needs the .NET SDK's dotnet)")
endif()

add_library(webview2_sdk INTERFACE)
# The loader that webviews are created through; it ships beside the executable.
set_property(TARGET webview2_sdk PROPERTY CORVESSA_LOADER_DLL ${WEBVIEW2_LOADER_DLL})
# SYSTEM: the SDK's generated headers are not ours to keep free of warnings.
target_include_directories(webview2_sdk SYSTEM INTERFACE
    ${PROJECT_SOURCE_DIR}/platform/webshell/win32/sdk_shims
    ${CORVESSA_WEBVIEW2_DIR}/build/native/include)
