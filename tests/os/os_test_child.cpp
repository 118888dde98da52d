// A child program for the process tests. It takes no arguments (the launcher passes none); what
// it does is read from CORVESSA_TEST_CHILD:
//   sleep          sleep 60 s, then exit 0 (a killed child never gets there)
//   exit:N         exit at once with status N
//   report:FILE    write a report of what it inherited to FILE, then exit 0
// The report has one "key=value" line each for argc, argv0, cwd, the variable CORVESSA_TEST_ECHO
// and, on POSIX, fds (the open descriptors, comma-separated, ascending) and the signal masks
// sigblk and sigign (hex, from /proc/self/status).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <dirent.h>

#include <algorithm>
#endif

namespace {

#ifndef _WIN32
// Lists /proc/self/fd before anything else is opened, leaving out the listing's own descriptor.
std::string open_descriptors() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "unknown";
    }
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const int fd = std::atoi(name.c_str());
        if (fd != own) {
            fds.push_back(fd);
        }
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    std::string out;
    for (int fd : fds) {
        out += (out.empty() ? "" : ",") + std::to_string(fd);
    }
    return out;
}

// A "Sig...:" field of /proc/self/status (hex mask), e.g. SigBlk or SigIgn.
std::string signal_mask(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            const auto value = line.find_first_not_of(" \t", field.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
    }
    return "";
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    const std::string fds = open_descriptors();
#endif
    const char* mode_value = std::getenv("CORVESSA_TEST_CHILD");
    const std::string mode = mode_value != nullptr ? mode_value : "";
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode.rfind("exit:", 0) == 0) {
        return std::atoi(mode.c_str() + 5);
    }
    if (mode.rfind("report:", 0) == 0) {
        std::ofstream out(mode.substr(7));
        const char* echo = std::getenv("CORVESSA_TEST_ECHO");
        out << "argc=" << argc << "\n";
        out << "argv0=" << (argc > 0 ? argv[0] : "") << "\n";
        out << "cwd=" << std::filesystem::current_path().string() << "\n";
        out << "echo=" << (echo != nullptr ? echo : "") << "\n";
#ifndef _WIN32
        out << "fds=" << fds << "\n";
        out << "sigblk=" << signal_mask("SigBlk") << "\n";
        out << "sigign=" << signal_mask("SigIgn") << "\n";
#endif
        return out ? 0 : 3;
    }
    return 2;
}
