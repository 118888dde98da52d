# Link-time optimisation of the shipped shell: across its libraries the optimiser drops and merges
# what no path of the program reaches, which takes about a quarter off the executable.
#
# The libraries that make up `corvessa` are compiled to fat objects, which carry the optimiser's
# intermediate code beside ordinary machine code. Only the executable links with -flto; the tests
# and tools that link the same libraries use the machine code and link as fast as before.
# Optimised builds with GCC only: a debug build keeps its code as written, a sanitizer or fuzzing
# build its instrumentation as compiled, and the cross build is left as it is.
function(corvessa_link_time_optimise executable)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CROSSCOMPILING
            OR CMAKE_BUILD_TYPE STREQUAL "Debug" OR CORVESSA_SANITIZE OR CORVESSA_BUILD_FUZZ)
        return()
    endif()
    set(lto_compile -flto=auto -ffat-lto-objects -ffunction-sections -fdata-sections)
    foreach(library IN LISTS ARGN)
        target_compile_options(${library} PRIVATE ${lto_compile})
    endforeach()
    target_compile_options(${executable} PRIVATE ${lto_compile})
    target_link_options(${executable} PRIVATE -flto=auto -Wl,--gc-sections)
endfunction()
