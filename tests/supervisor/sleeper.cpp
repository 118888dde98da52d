// Stands in for a backend in the restart tests: started without arguments, it stays alive until it
// is killed. It outlives every test's time limit, so a restart that waits for it without killing
// it first hangs and fails; it still gives up after a while so a failed test leaves nothing behind.

#include <chrono>
#include <thread>

int main() {
    std::this_thread::sleep_for(std::chrono::minutes(5));
    return 0;
}
