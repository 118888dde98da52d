// A child program for the Windows process tests. It takes no arguments; what it does is read
// from CORVESSA_WINDOWS_TEST_CHILD:
//   command-line:FILE   write its command line, as the system gave it, in UTF-8 to FILE
//   stdout              write "written by the child\n" to its standard output handle
// It exits 0 when it did what it was asked, 2 for an unknown mode and 3 when a write failed.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

std::string utf8(std::wstring_view text) {
    const int size = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), needed, nullptr, nullptr);
    return result;
}

}  // namespace

int main() {
    const char* value = std::getenv("CORVESSA_WINDOWS_TEST_CHILD");
    const std::string mode = value != nullptr ? value : "";
    if (mode == "stdout") {
        return write_all(GetStdHandle(STD_OUTPUT_HANDLE), "written by the child\n") ? 0 : 3;
    }
    if (mode.starts_with("command-line:")) {
        const std::string file = mode.substr(std::string_view("command-line:").size());
        const HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            return 3;
        }
        const bool written = write_all(out, utf8(GetCommandLineW()));
        CloseHandle(out);
        return written ? 0 : 3;
    }
    return 2;
}
