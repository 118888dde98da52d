// The supervisor as the user sees it: the window moves on to the backend's page, a backend
// that stops answering is restarted, one that never answers ends with a notice.
#include <gtest/gtest.h>

#include "harness/shell_fixture.hpp"

namespace corvessa::e2e {
namespace {}  // namespace
}  // namespace corvessa::e2e
