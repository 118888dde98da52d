# The application that a build ships: its backend, names, texts, icon and loading page. Every
# option defaults to Corvessa's own value, so that a build without them gives Corvessa itself.
# A bad value stops the configure step here, with a message that names the option; nothing is
# generated before every value has been checked.
#
#   CORVESSA_APP_BACKEND        the backend: an executable file, or a folder (then
#                               CORVESSA_APP_BACKEND_ENTRY names its executable, relative to the
#                               folder). Empty: the demo backend, built from tools/demo_backend.
#   CORVESSA_APP_NAME           the lower-case product word: executable, package, folders, log
#   CORVESSA_APP_TITLE          the window's title and the menu entry's name
#   CORVESSA_APP_IDENTIFIER     reverse-domain id: user data folder, menu entry, metainfo
#   CORVESSA_APP_VERSION        a semantic version (major.minor.patch[-pre][+build])
#   CORVESSA_APP_DESCRIPTION    one line saying what the program is
#   CORVESSA_APP_AUTHOR         who makes it
#   CORVESSA_APP_ICON           one square PNG of 512 px or more, or a square SVG picture;
#                               empty: the icons in icons/
#   CORVESSA_APP_LOADING_PAGE   a folder whose index.html is compiled in as the loading page
#
# Sets, for the rest of the build:
#   CORVESSA_APP_BACKEND_FILES     what goes into backend/: one file, or a folder's contents
#   CORVESSA_APP_BACKEND_PROGRAM   the entry's path inside backend/, without a .exe suffix
#   CORVESSA_APP_ICON_DIR          the folder with 32x32.png, 128x128.png, 128x128@2x.png,
#                                  icon.ico and window-icon-32x32.rgba; icon.svg when the icon
#                                  has a vector source (the default icons', or an SVG option);
#                                  512x512.png when it is made from the option
#   CORVESSA_APP_WM_CLASS          the window's WM_CLASS class: the name with a capital letter
#   CORVESSA_APP_DEB_VERSION       the version as Debian spells it
#   CORVESSA_APP_VERSION_MAJOR/MINOR/PATCH
#   CORVESSA_APP_IS_DEFAULT        whether every option is at its default (Corvessa itself)
# and writes ${PROJECT_BINARY_DIR}/generated/config/app_identity.hpp.

set(CORVESSA_APP_BACKEND "" CACHE FILEPATH
    "The backend to ship: an executable file, or a folder with CORVESSA_APP_BACKEND_ENTRY")
set(CORVESSA_APP_BACKEND_ENTRY "" CACHE STRING
    "The backend folder's entry executable, relative to CORVESSA_APP_BACKEND")
set(CORVESSA_APP_NAME "corvessa" CACHE STRING "The lower-case product word")
set(CORVESSA_APP_TITLE "Corvessa" CACHE STRING "The window's title")
set(CORVESSA_APP_IDENTIFIER "com.corvessa.app" CACHE STRING "The reverse-domain identifier")
set(CORVESSA_APP_VERSION "${PROJECT_VERSION}" CACHE STRING "The product's semantic version")
set(CORVESSA_APP_DESCRIPTION "Corvessa desktop shell" CACHE STRING "One line about the product")
set(CORVESSA_APP_AUTHOR "Corvessa developers" CACHE STRING "The product's author")
set(CORVESSA_APP_ICON "" CACHE FILEPATH
    "A square PNG of 512 px or more, or a square SVG picture; empty: icons/")
set(CORVESSA_APP_LOADING_PAGE "${PROJECT_SOURCE_DIR}/loading" CACHE PATH
    "The folder whose index.html is the loading page")

function(corvessa_app_option_error option message)
    message(FATAL_ERROR "${option}: ${message}")
endfunction()

# Texts end up in C++ string literals, the Windows resource script, the installer script, XML
# and desktop entries; characters that any of them would read as syntax are refused.
function(corvessa_check_app_text option)
    set(value "${${option}}")
    if(value STREQUAL "")
        corvessa_app_option_error(${option} "is empty")
    endif()
    if(value MATCHES "[\"\\\\<>&$`]")
        corvessa_app_option_error(${option}
            "\"${value}\" holds one of the characters \" \\ < > & $ ` which the generated files cannot carry")
    endif()
    if(value MATCHES "[\t\r\n]")
        corvessa_app_option_error(${option} "holds a tab or a line break")
    endif()
endfunction()

# Paths are carried as they are into every file that names them, each quoted as that file needs
# (corvessa_cxx_literal here, the installer script's in packaging/windows). What no file can
# carry is refused: a ';' (CMake would read the path as a list), a line break, and a backslash,
# which CMake and the installer's compiler read as a folder separator.
function(corvessa_check_app_path option)
    set(value "${${option}}")
    if(value MATCHES "[;\r\n\\\\]")
        corvessa_app_option_error(${option}
            "\"${value}\" holds a ';', a line break or a backslash, which the build cannot carry in a path")
    endif()
endfunction()

# `text` as a C++ string literal (with its quotes) into the variable `out`: the generated
# header's, which the Windows resource compiler reads as well.
function(corvessa_cxx_literal out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# -- names and texts
if(NOT CORVESSA_APP_NAME MATCHES "^[a-z0-9][a-z0-9-]+$")
    corvessa_app_option_error(CORVESSA_APP_NAME
        "\"${CORVESSA_APP_NAME}\" is not a lower-case word: use a-z, 0-9 and '-', at least two characters, starting with a letter or digit (it names files, folders and the package)")
endif()
# The build tree holds the folder backend/ beside the shell.
if(CORVESSA_APP_NAME STREQUAL "backend")
    corvessa_app_option_error(CORVESSA_APP_NAME
        "\"backend\" is the name of the backend's folder beside the shell")
endif()
if(NOT CORVESSA_APP_IDENTIFIER MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
    corvessa_app_option_error(CORVESSA_APP_IDENTIFIER
        "\"${CORVESSA_APP_IDENTIFIER}\" is not a reverse-domain identifier such as com.example.app: use dot-separated parts of letters, digits, '-' and '_', each starting with a letter (it names folders and files)")
endif()
# The program parses its own version at every start and ends with status 101 when it cannot
# (platform/webshell/semver.cpp); this is the same rule, so that no build carries a version the
# program refuses: three numbers without leading zeros, each within 64 bits; dot-separated
# pre-release identifiers of [0-9A-Za-z-] whose numeric ones have no leading zero either; build
# identifiers of the same characters, leading zeros allowed.
set(semver_number "(0|[1-9][0-9]*)")
set(semver_part "[0-9A-Za-z-]+")
set(version_rule "a semantic version such as 1.2.3 or 1.2.3-rc.1")
if(NOT CORVESSA_APP_VERSION MATCHES
        "^${semver_number}\\.${semver_number}\\.${semver_number}(-${semver_part}(\\.${semver_part})*)?(\\+${semver_part}(\\.${semver_part})*)?$")
    corvessa_app_option_error(CORVESSA_APP_VERSION
        "\"${CORVESSA_APP_VERSION}\" is not ${version_rule}")
endif()
set(CORVESSA_APP_VERSION_MAJOR ${CMAKE_MATCH_1})
set(CORVESSA_APP_VERSION_MINOR ${CMAKE_MATCH_2})
set(CORVESSA_APP_VERSION_PATCH ${CMAKE_MATCH_3})
# 18446744073709551615 is the largest 64-bit number; a number of as many digits is compared as
# text, which for equal lengths is the order of the numbers.
foreach(number IN ITEMS ${CORVESSA_APP_VERSION_MAJOR} ${CORVESSA_APP_VERSION_MINOR}
        ${CORVESSA_APP_VERSION_PATCH})
    string(LENGTH "${number}" digits)
    if(digits GREATER 20 OR (digits EQUAL 20 AND number STRGREATER "18446744073709551615"))
        corvessa_app_option_error(CORVESSA_APP_VERSION
            "\"${CORVESSA_APP_VERSION}\" is not ${version_rule}: ${number} does not fit in 64 bits")
    endif()
endforeach()
string(REGEX REPLACE "\\+.*$" "" version_without_build "${CORVESSA_APP_VERSION}")
if(version_without_build MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+-(.*)$")
    string(REPLACE "." ";" pre_release_ids "${CMAKE_MATCH_1}")
    foreach(id IN LISTS pre_release_ids)
        if(id MATCHES "^0[0-9]+$")
            corvessa_app_option_error(CORVESSA_APP_VERSION
                "\"${CORVESSA_APP_VERSION}\" is not ${version_rule}: the pre-release number ${id} has a leading zero")
        endif()
    endforeach()
endif()
foreach(option CORVESSA_APP_TITLE CORVESSA_APP_DESCRIPTION CORVESSA_APP_AUTHOR)
    corvessa_check_app_text(${option})
endforeach()

foreach(option CORVESSA_APP_BACKEND CORVESSA_APP_BACKEND_ENTRY CORVESSA_APP_ICON
        CORVESSA_APP_LOADING_PAGE)
    corvessa_check_app_path(${option})
endforeach()

# -- the backend
set(CORVESSA_APP_BACKEND_FILES "")
if(CORVESSA_APP_BACKEND STREQUAL "")
    if(NOT CORVESSA_APP_BACKEND_ENTRY STREQUAL "")
        corvessa_app_option_error(CORVESSA_APP_BACKEND_ENTRY
            "is set, but CORVESSA_APP_BACKEND names no backend folder")
    endif()
    set(CORVESSA_APP_BACKEND_PROGRAM "corvessa-backend")
else()
    get_filename_component(backend "${CORVESSA_APP_BACKEND}" ABSOLUTE)
    if(NOT EXISTS "${backend}")
        corvessa_app_option_error(CORVESSA_APP_BACKEND "${backend} does not exist")
    endif()
    if(IS_DIRECTORY "${backend}")
        if(CORVESSA_APP_BACKEND_ENTRY STREQUAL "")
            corvessa_app_option_error(CORVESSA_APP_BACKEND_ENTRY
                "is empty, but CORVESSA_APP_BACKEND is the folder ${backend}: name its entry executable, relative to the folder")
        endif()
        if(IS_ABSOLUTE "${CORVESSA_APP_BACKEND_ENTRY}" OR CORVESSA_APP_BACKEND_ENTRY MATCHES "(^|[/\\\\])\\.\\.([/\\\\]|$)")
            corvessa_app_option_error(CORVESSA_APP_BACKEND_ENTRY
                "\"${CORVESSA_APP_BACKEND_ENTRY}\" must be a path inside the backend folder")
        endif()
        set(entry "${backend}/${CORVESSA_APP_BACKEND_ENTRY}")
        if(NOT EXISTS "${entry}" OR IS_DIRECTORY "${entry}")
            corvessa_app_option_error(CORVESSA_APP_BACKEND_ENTRY
                "the backend folder ${backend} has no file ${CORVESSA_APP_BACKEND_ENTRY}")
        endif()
        set(entry_name "${CORVESSA_APP_BACKEND_ENTRY}")
    else()
        if(NOT CORVESSA_APP_BACKEND_ENTRY STREQUAL "")
            corvessa_app_option_error(CORVESSA_APP_BACKEND_ENTRY
                "is set, but CORVESSA_APP_BACKEND is a file, not a folder")
        endif()
        set(entry "${backend}")
        get_filename_component(entry_name "${backend}" NAME)
    endif()
    if(NOT WIN32)
        execute_process(COMMAND test -x "${entry}" RESULT_VARIABLE not_executable)
        if(not_executable)
            corvessa_app_option_error(CORVESSA_APP_BACKEND "${entry} is not executable")
        endif()
    endif()
    if(entry_name MATCHES "[\"\\\\$`]")
        corvessa_app_option_error(CORVESSA_APP_BACKEND
            "the entry's name \"${entry_name}\" holds a quote, backslash, $ or `")
    endif()
    set(CORVESSA_APP_BACKEND_FILES "${backend}")
    # The shell adds the platform's suffix itself.
    if(CMAKE_EXECUTABLE_SUFFIX AND entry_name MATCHES "\\${CMAKE_EXECUTABLE_SUFFIX}$")
        string(LENGTH "${entry_name}" length)
        string(LENGTH "${CMAKE_EXECUTABLE_SUFFIX}" suffix_length)
        math(EXPR length "${length} - ${suffix_length}")
        string(SUBSTRING "${entry_name}" 0 ${length} entry_name)
    elseif(CMAKE_EXECUTABLE_SUFFIX)
        corvessa_app_option_error(CORVESSA_APP_BACKEND
            "the entry ${entry_name} does not end in ${CMAKE_EXECUTABLE_SUFFIX}")
    endif()
    set(CORVESSA_APP_BACKEND_PROGRAM "${entry_name}")
endif()

# -- the loading page
get_filename_component(CORVESSA_APP_LOADING_PAGE_DIR "${CORVESSA_APP_LOADING_PAGE}" ABSOLUTE)
if(NOT IS_DIRECTORY "${CORVESSA_APP_LOADING_PAGE_DIR}")
    corvessa_app_option_error(CORVESSA_APP_LOADING_PAGE
        "${CORVESSA_APP_LOADING_PAGE_DIR} is not a folder")
endif()
if(NOT EXISTS "${CORVESSA_APP_LOADING_PAGE_DIR}/index.html")
    corvessa_app_option_error(CORVESSA_APP_LOADING_PAGE
        "the folder ${CORVESSA_APP_LOADING_PAGE_DIR} has no index.html")
endif()
if(CORVESSA_APP_LOADING_PAGE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/loading")
    set(CORVESSA_APP_FRONTEND_DIST "loading")
else()
    set(CORVESSA_APP_FRONTEND_DIST "${CORVESSA_APP_LOADING_PAGE_DIR}")
endif()

# -- the icons
if(CORVESSA_APP_ICON STREQUAL "")
    set(CORVESSA_APP_ICON_DIR "${PROJECT_SOURCE_DIR}/icons")
    set(CORVESSA_APP_ICON_FILES
        "icons/32x32.png;icons/128x128.png;icons/128x128@2x.png;icons/icon.icns;icons/icon.ico")
else()
    get_filename_component(icon "${CORVESSA_APP_ICON}" ABSOLUTE)
    if(NOT EXISTS "${icon}" OR IS_DIRECTORY "${icon}")
        corvessa_app_option_error(CORVESSA_APP_ICON "${icon} does not exist")
    endif()
    # tools/app_icons.py needs Pillow: the first python3 that has it, the one on the PATH or the
    # system's (where Debian's python3-pil installs it).
    find_package(Python3 COMPONENTS Interpreter)
    set(icon_python "")
    foreach(candidate IN ITEMS "${Python3_EXECUTABLE}" /usr/bin/python3)
        if(candidate AND EXISTS "${candidate}")
            execute_process(COMMAND "${candidate}" -c "import PIL.Image"
                RESULT_VARIABLE no_pillow OUTPUT_QUIET ERROR_QUIET)
            if(NOT no_pillow)
                set(icon_python "${candidate}")
                break()
            endif()
        endif()
    endforeach()
    if(icon_python STREQUAL "")
        corvessa_app_option_error(CORVESSA_APP_ICON
            "deriving the icon sizes needs python3 with Pillow (Debian: python3-pil), which was not found")
    endif()
    set(CORVESSA_APP_ICON_DIR "${PROJECT_BINARY_DIR}/generated/icons")
    # The sizes are made here, so that an unusable picture stops the configure step.
    execute_process(
        COMMAND "${icon_python}" "${PROJECT_SOURCE_DIR}/tools/app_icons.py" "${icon}"
            "${CORVESSA_APP_ICON_DIR}"
        RESULT_VARIABLE icon_result ERROR_VARIABLE icon_error OUTPUT_QUIET)
    if(icon_result)
        string(STRIP "${icon_error}" icon_error)
        corvessa_app_option_error(CORVESSA_APP_ICON "${icon_error}")
    endif()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${icon}" "${PROJECT_SOURCE_DIR}/tools/app_icons.py")
    set(CORVESSA_APP_ICON_FILES "icons/32x32.png;icons/128x128.png;icons/128x128@2x.png;icons/icon.ico")
endif()

# -- derived names
# `text` with its first letter in upper case, into the variable `out`.
function(corvessa_capitalised out text)
    string(SUBSTRING "${text}" 0 1 first)
    string(SUBSTRING "${text}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()
corvessa_capitalised(CORVESSA_APP_WM_CLASS "${CORVESSA_APP_NAME}")
# The class of the main window on Windows, by which the app's setup finds a running copy of this
# app and of no other built on the same shell.
set(CORVESSA_APP_WINDOW_CLASS "${CORVESSA_APP_WM_CLASS}Window")
# Debian sorts a pre-release before its release only when it follows a '~'.
string(REGEX REPLACE "^([0-9]+\\.[0-9]+\\.[0-9]+)-" "\\1~" CORVESSA_APP_DEB_VERSION
    "${CORVESSA_APP_VERSION}")

# Whether this is Corvessa itself: every option at its default.
if(CORVESSA_APP_NAME STREQUAL "corvessa" AND CORVESSA_APP_TITLE STREQUAL "Corvessa"
        AND CORVESSA_APP_IDENTIFIER STREQUAL "com.corvessa.app"
        AND CORVESSA_APP_VERSION STREQUAL PROJECT_VERSION
        AND CORVESSA_APP_DESCRIPTION STREQUAL "Corvessa desktop shell"
        AND CORVESSA_APP_AUTHOR STREQUAL "Corvessa developers"
        AND CORVESSA_APP_BACKEND STREQUAL "" AND CORVESSA_APP_ICON STREQUAL ""
        AND CORVESSA_APP_FRONTEND_DIST STREQUAL "loading")
    set(CORVESSA_APP_IS_DEFAULT ON)
else()
    set(CORVESSA_APP_IS_DEFAULT OFF)
endif()

# -- the header that the configuration and the resources read
set(icon_list "")
foreach(file IN LISTS CORVESSA_APP_ICON_FILES)
    string(APPEND icon_list "\"${file}\", ")
endforeach()
set(CORVESSA_APP_ICON_LIST "${icon_list}")
foreach(value NAME TITLE IDENTIFIER VERSION AUTHOR DESCRIPTION BACKEND_PROGRAM FRONTEND_DIST)
    corvessa_cxx_literal(CORVESSA_APP_${value}_LITERAL "${CORVESSA_APP_${value}}")
endforeach()
corvessa_cxx_literal(CORVESSA_APP_ICON_ICO_LITERAL "${CORVESSA_APP_ICON_DIR}/icon.ico")
configure_file("${PROJECT_SOURCE_DIR}/src/config/app_identity.hpp.in"
    "${PROJECT_BINARY_DIR}/generated/config/app_identity.hpp" @ONLY)
set(CORVESSA_APP_GENERATED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated")
