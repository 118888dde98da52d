#!/bin/sh
# Installs what Corvessa needs on Debian 12.
#   tools/install-deps.sh          build and run
#   tools/install-deps.sh --test   also what the test suite needs (Xvfb, the Windows cross build
#                                  and Wine, the WebView2 SDK, sanitizer and fuzzing runtimes,
#                                  the packaging tools and their validators)
#   tools/install-deps.sh --bench  also what the benchmarks need (Chromium to compare with; the
#                                  test packages bring Xvfb and openbox, the window manager of
#                                  the workday benchmark)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

# python3-pil and librsvg2-bin make an app's icon files from its CORVESSA_APP_ICON (a PNG or an
# SVG picture) when the build is configured.
run_packages="cmake ninja-build g++ pkg-config ccache libgtk-3-dev libwebkit2gtk-4.1-dev libepoxy-dev
    libcurl4-openssl-dev libfmt-dev libcpp-httplib-dev python3 python3-pil librsvg2-bin"
test_packages="libgtest-dev googletest xvfb xauth x11-utils xdotool libx11-dev iproute2 util-linux
    imagemagick icoutils icnsutils libspdlog-dev libpng-dev curl
    g++-mingw-w64-x86-64-posix wine64 wine python3-pefile clang-16 libclang-rt-16-dev llvm-16
    dpkg-dev desktop-file-utils appstream lintian nsis gunicorn python3-flask openbox weston"

bench_packages="chromium binutils"

packages=$run_packages
case "${1:-}" in
--test) packages="$packages $test_packages" ;;
--bench) packages="$packages $test_packages $bench_packages" ;;
esac
if [ "$packages" != "$run_packages" ] && ! command -v dotnet >/dev/null 2>&1; then
    echo "install-deps: the Windows build needs the .NET SDK's dotnet to restore the WebView2 SDK, and dotnet is not on PATH" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $packages

# The Windows build compiles against Microsoft's WebView2 SDK, a NuGet package that Debian does
# not carry. The .NET SDK's client restores the version pinned in tools/webview2 into
# build-deps/nuget, outside the sources, where cmake/webview2.cmake finds it.
case "${1:-}" in
--test | --bench)
    dotnet restore "$root/tools/webview2/webview2.csproj" --packages "$root/build-deps/nuget" \
        -p:MSBuildProjectExtensionsPath="$root/build-deps/webview2-restore/" --verbosity quiet
    ;;
esac
