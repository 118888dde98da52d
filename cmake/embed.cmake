# Compiles files into the executable as byte arrays, with nothing but CMake itself.
#
#   corvessa_embed_files(<target> NAMESPACE <ns> FILES <function> <path> [<function> <path>]...)
#
# Creates the static library <target> with, for each pair, a function
#   std::span<const std::uint8_t> <ns>::<function>() noexcept
# that returns the bytes of <path> as they were at build time. The C++ source is regenerated
# whenever the file changes. The declarations are written by hand in the header of the code
# that uses them.
#
# Run as a script (cmake -P embed.cmake) this file writes one such source:
#   -DINPUT=<path> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DFUNCTION=<function>

if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${INPUT}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    if(size EQUAL 0)
        # A zero-length array is not C++; keep one byte and report an empty span.
        set(bytes "0x00,")
    else()
        # Sixteen bytes a line keeps the generated file readable in a diff or a debugger.
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    endif()
    file(WRITE "${OUTPUT}"
"// Generated at build time from ${INPUT}; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {
namespace {
alignas(16) const std::uint8_t BYTES[] = {
    ${bytes}
};
}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() noexcept {
    return {BYTES, std::size_t{${size}}};
}
}  // namespace ${NAMESPACE}
")
    return()
endif()

function(corvessa_embed_files target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
    list(LENGTH ARG_FILES count)
    math(EXPR odd "${count} % 2")
    if(NOT ARG_NAMESPACE OR count EQUAL 0 OR odd)
        message(FATAL_ERROR "corvessa_embed_files(${target} NAMESPACE <ns> FILES <fn> <path>...)")
    endif()

    set(sources)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET ARG_FILES ${i} function)
        list(GET ARG_FILES ${j} input)
        get_filename_component(input "${input}" ABSOLUTE)
        set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}/${function}.cpp")
        add_custom_command(
            OUTPUT "${output}"
            COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}"
                    "-DNAMESPACE=${ARG_NAMESPACE}" "-DFUNCTION=${function}"
                    -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            DEPENDS "${input}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            COMMENT "Embedding ${input}"
            VERBATIM)
        list(APPEND sources "${output}")
    endforeach()

    add_library(${target} STATIC ${sources})
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
