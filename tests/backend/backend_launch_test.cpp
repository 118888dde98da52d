// Where the backend executable is looked for, and how a launch fails.

#include <gtest/gtest.h>

#include <cstdlib>

#include "backend/backend_launch.hpp"
#include "backend_test_support.hpp"
#include "fatal.hpp"

namespace {

using corvessa::backend_executable_path;

struct JoinCase {
    const char* resource_dir;
    const char* expected;
};

TEST(BackendExecutablePath, JoinsWithExactlyOneSeparator) {
#ifdef _WIN32
    // A forward slash already counts as a separator on Windows, so "C:\app/" gets no backslash
    // added and keeps its slash. The double backslash that opens a share path has to survive the
    // join.
    const JoinCase cases[] = {
        {"C:\\Program Files\\Corvessa",
         "C:\\Program Files\\Corvessa\\backend\\corvessa-backend.exe"},
        {"C:\\Program Files\\Corvessa\\",
         "C:\\Program Files\\Corvessa\\backend\\corvessa-backend.exe"},
        {"C:\\app/", "C:\\app/backend\\corvessa-backend.exe"},
        {"\\\\server\\share\\app", "\\\\server\\share\\app\\backend\\corvessa-backend.exe"},
    };
#else
    // The root is the case where a plain append of "/backend" would give two slashes.
    const JoinCase cases[] = {
        {"/opt/corvessa", "/opt/corvessa/backend/corvessa-backend"},
        {"/opt/corvessa/", "/opt/corvessa/backend/corvessa-backend"},
        {"/", "/backend/corvessa-backend"},
        // A backslash is an ordinary file-name character here.
        {"/opt/odd\\", "/opt/odd\\/backend/corvessa-backend"},
    };
#endif
    for (const auto& c : cases) {
        EXPECT_EQ(backend_executable_path(c.resource_dir).string(), c.expected) << c.resource_dir;
    }
}

// Returns the text of the FatalError that launch throws. When nothing is thrown, the failure is
// recorded here and the empty string makes the caller's comparison fail as well. Exceptions of
// other types pass through to the test framework.
std::string fatal_message_of(const std::function<void()>& launch) {
    try {
        launch();
    } catch (const corvessa::FatalError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no FatalError thrown";
    return "";
}

#ifndef _WIN32
// Relies on the machine having no /x directory with a backend in it. Error 2 is ENOENT, and the
// whole message is compared, the system's wording included.
TEST(SpawnBackend, AMissingExecutableFailsFatallyWithItsQuotedPath) {
    // With or without a separator after the resource directory.
    EXPECT_EQ(fatal_message_of([] { corvessa::spawn_backend(std::filesystem::path("/x/")); }),
              "failed to start backend at \"/x/backend/corvessa-backend\": No such file or "
              "directory (os error 2)");
    EXPECT_EQ(fatal_message_of([] { corvessa::spawn_backend(std::filesystem::path("/x")); }),
              "failed to start backend at \"/x/backend/corvessa-backend\": No such file or "
              "directory (os error 2)");
    // The directory name holds a backslash, two double quotes and a tab. Each comes out escaped,
    // so the tab is readable as \t and the quotes cannot be taken for the end of the path.
    EXPECT_EQ(
        fatal_message_of([] { corvessa::spawn_backend(std::filesystem::path("/x\\y/\"b\"\t")); }),
        "failed to start backend at \"/x\\\\y/\\\"b\\\"\\t/backend/corvessa-backend\": No such "
        "file or directory (os error 2)");
}
#else
// The system's wording can depend on the language of the installation, so only the parts before
// and after it are compared.
TEST(SpawnBackend, AMissingExecutableFailsFatallyWithItsQuotedPath) {
    backend_test::TempDir dir;
    // The backend directory exists, the executable in it does not.
    std::filesystem::create_directories(dir.path() / "backend");
    const std::string message = fatal_message_of([&] { corvessa::spawn_backend(dir.path()); });
    // The quoted path doubles each backslash, so the expected prefix is built the same way: C:\t
    // becomes C:\\t.
    std::string doubled;
    for (char c : backend_executable_path(dir.path()).string()) {
        doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(message.rfind("failed to start backend at \"" + doubled + "\": ", 0), 0u) << message;
    const std::string suffix = " (os error 2)";
    // Without this check a shorter message would make the subtraction below wrap around, and
    // substr would throw.
    ASSERT_GT(message.size(), suffix.size());
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix) << message;
}
#endif

TEST(SpawnBackend, AnUnresolvedResourceDirFailsFatally) {
    // A failed lookup comes in two forms. A Failure carries only its text, while an Error also has
    // a number, which the message adds as "(os error 13)".
    const os::Result<std::filesystem::path> unresolved =
        os::Failure{"the executable's path is unknown"};
    EXPECT_EQ(fatal_message_of([&] { corvessa::spawn_backend(unresolved); }),
              "failed to resolve resource dir: the executable's path is unknown");
    const os::Result<std::filesystem::path> system_error = os::Error{13, "Permission denied"};
    EXPECT_EQ(fatal_message_of([&] { corvessa::spawn_backend(system_error); }),
              "failed to resolve resource dir: Permission denied (os error 13)");
}

TEST(SpawnBackend, StartsTheExecutableInTheBackendSubdirectory) {
    backend_test::TempDir resources;
    std::filesystem::create_directories(resources.path() / "backend");
    const auto installed = backend_executable_path(resources.path());
    // spawn_backend works out the executable's path from the resource directory, so the program
    // has to be copied to exactly that place under the expected name.
    std::filesystem::copy_file(backend_test::test_child_path(), installed);
    os::Child child = corvessa::spawn_backend(resources.path());
    // The stand-in exits with status 2 when started without instructions.
    auto status = child.wait();
    ASSERT_TRUE(status.ok()) << os::describe(status.error());
    EXPECT_EQ(status.value(), 2);
}

}  // namespace
