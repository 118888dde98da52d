# Sanitizer and fuzzing instrumentation, applied to every target defined after this file is
# included. A sanitizer runtime has to see the whole program: a library built without it next to
# a test built with it gives missed reports (thread) or false ones (address container overflow).
#
#   CORVESSA_SANITIZE=address  AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer;
#                              undefined behaviour aborts at its first report instead of printing
#                              and going on, so a test cannot pass over it.
#   CORVESSA_SANITIZE=thread   ThreadSanitizer.
#   CORVESSA_BUILD_FUZZ=ON     libFuzzer coverage on every target (clang only); the fuzz targets
#                              themselves link libFuzzer's driver (fuzz/CMakeLists.txt).

set(_corvessa_sanitize_flags "")
if(CORVESSA_SANITIZE STREQUAL "address")
    set(_corvessa_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(CORVESSA_SANITIZE STREQUAL "thread")
    set(_corvessa_sanitize_flags -fsanitize=thread)
elseif(NOT CORVESSA_SANITIZE STREQUAL "")
    message(FATAL_ERROR
        "CORVESSA_SANITIZE is \"${CORVESSA_SANITIZE}\"; expected address, thread or empty")
endif()

if(_corvessa_sanitize_flags)
    # Frame pointers give the sanitizers' stack traces every frame without unwinding tables.
    add_compile_options(${_corvessa_sanitize_flags} -fno-omit-frame-pointer)
    add_link_options(${_corvessa_sanitize_flags})
endif()

if(CORVESSA_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "CORVESSA_BUILD_FUZZ needs clang (libFuzzer); the compiler is "
            "${CMAKE_CXX_COMPILER_ID}")
    endif()
    # Coverage feedback from the libraries under test, not only from the fuzz targets' own code.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
