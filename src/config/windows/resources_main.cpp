// corvessa-resources.exe: carries the shell's Windows resources (version block, icon, manifest)
// while the window host is not part of this build. It does nothing else.
#include <cstdio>

int main() {
    std::fputs(
        "corvessa-resources: this executable only carries the Windows resources of corvessa; "
        "the window host is not part of this build\n",
        stderr);
    return 1;
}
