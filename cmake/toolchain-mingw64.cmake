# Windows x64 cross build with Debian's mingw-w64 (posix threads) and test runs under Wine.
#   cmake --preset mingw   (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix variants: std::thread and std::mutex need the posix thread model.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's fmt package is built for the host only; the target uses its headers in header-only
# mode (see mingw/fmt-config.cmake).
set(fmt_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "fmt for the Windows target")

# Every executable carries its C and C++ runtime, so it runs under Wine (and on a bare Windows)
# without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# `wine` comes with Debian's recommended `wine` package; the loader of `wine64` alone also works.
# Every run (test discovery included) goes through mingw/wine-run.sh: a quiet Wine with a prefix
# of its own in the build tree, created on first use (about 8 s), never the user's ~/.wine.
find_program(CORVESSA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(CORVESSA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_CURRENT_LIST_DIR}/mingw/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix ${CORVESSA_WINE})
endif()
