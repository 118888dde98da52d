// main() of the test binaries in the Windows cross build.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#ifdef CORVESSA_GMOCK_MAIN
#include <gmock/gmock.h>
#else
#include <gtest/gtest.h>
#endif

int main(int argc, char** argv) {
    // In text mode the C runtime writes CR LF for every LF. CTest reads the test list through a
    // pipe and would take the CR as part of each name.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#ifdef CORVESSA_GMOCK_MAIN
    testing::InitGoogleMock(&argc, argv);
#else
    testing::InitGoogleTest(&argc, argv);
#endif
    return RUN_ALL_TESTS();
}
