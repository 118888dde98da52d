#include "lib.hpp"

// The program takes no arguments: whatever it is given is ignored.
int main(int /*argc*/, char** /*argv*/) {
    corvessa::run();
}
