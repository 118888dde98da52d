# GoogleTest for the Windows cross build, compiled for the target from Debian's source package
# (googletest, in /usr/src/googletest), under the names that find_package(GTest) gives.
set(CORVESSA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources compiled for the cross build")
if(NOT EXISTS ${CORVESSA_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${CORVESSA_GOOGLETEST_SOURCE}: "
        "install Debian's googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# SYSTEM: GoogleTest's headers are not held to our warning flags, as with the host's package.
add_subdirectory(${CORVESSA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest
    EXCLUDE_FROM_ALL SYSTEM)

# GoogleTest's own CMake names its targets GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main, as find_package(GTest) does.

# Test binaries run under Wine get our own main(): it puts standard output and error in binary
# mode, so that the list of tests that CTest reads at discovery has no CR before each LF.
set_property(TARGET gtest_main PROPERTY SOURCES ${CMAKE_CURRENT_LIST_DIR}/gtest_main_windows.cpp)
set_property(TARGET gmock_main PROPERTY SOURCES ${CMAKE_CURRENT_LIST_DIR}/gtest_main_windows.cpp)
target_compile_definitions(gmock_main PRIVATE CORVESSA_GMOCK_MAIN)
