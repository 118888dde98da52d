# fmt for the Windows cross build: Debian ships fmt's library for the host only, so the target
# uses the same release's headers in header-only mode. Only the fmt/ folder is made visible, so
# no host header can reach the target's include path.
if(NOT TARGET fmt::fmt)
    set(_corvessa_fmt_root ${CMAKE_BINARY_DIR}/mingw-fmt/include)
    if(NOT EXISTS ${_corvessa_fmt_root}/fmt/format.h)
        if(NOT EXISTS /usr/include/fmt/format.h)
            set(fmt_FOUND FALSE)
            set(fmt_NOT_FOUND_MESSAGE "fmt headers not found in /usr/include/fmt (libfmt-dev)")
            return()
        endif()
        file(MAKE_DIRECTORY ${_corvessa_fmt_root})
        file(COPY /usr/include/fmt DESTINATION ${_corvessa_fmt_root})
    endif()
    add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
    set_target_properties(fmt::fmt PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${_corvessa_fmt_root}
        INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
endif()
set(fmt_FOUND TRUE)
