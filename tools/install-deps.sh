#!/bin/sh
# Installs what Corvessa needs on Debian 12.
#   tools/install-deps.sh          build and run
#   tools/install-deps.sh --test   also what the test suite needs (Xvfb, the Windows cross build
#                                  and Wine, sanitizer and fuzzing runtimes)
#   tools/install-deps.sh --bench  also what the benchmarks need (Chromium to compare with)
set -eu

run_packages="cmake ninja-build g++ pkg-config ccache libgtk-3-dev libwebkit2gtk-4.1-dev
    libcurl4-openssl-dev libfmt-dev libcpp-httplib-dev libjson-glib-dev"
test_packages="libgtest-dev googletest xvfb xauth x11-utils libx11-dev iproute2 util-linux
    imagemagick librsvg2-bin icoutils icnsutils libspdlog-dev libpng-dev curl
    g++-mingw-w64-x86-64-posix wine64 wine python3-pefile clang-16 libclang-rt-16-dev llvm-16"

bench_packages="chromium binutils"

packages=$run_packages
case "${1:-}" in
--test) packages="$packages $test_packages" ;;
--bench) packages="$packages $test_packages $bench_packages" ;;
esac

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $packages
