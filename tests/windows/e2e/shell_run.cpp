#include "shell_run.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <system_error>

#include "fake_webview2.hpp"
#include "os/files.hpp"
#include "support/top_level_windows_win32.hpp"

namespace windows_e2e {

namespace {

constexpr wchar_t BACKEND_NAME[] = L"corvessa-backend.exe";
constexpr wchar_t MAIN_WINDOW_CLASS[] = L"CorvessaWindow";

// A socket closed when it goes.
class Socket {
  public:
    explicit Socket(SOCKET socket) : socket_(socket) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    SOCKET get() const { return socket_; }

  private:
    SOCKET socket_;
};

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> records_in(const std::string& text) {
    static const std::regex layout(
        R"(^\[(\d{4}-\d{2}-\d{2})\]\[(\d{2}:\d{2}:\d{2})\]\[([^\]]+)\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\] (.*)$)");
    std::vector<std::string> records;
    for (const auto& line : lines_of(text)) {
        std::smatch match;
        if (std::regex_match(line, match, layout)) {
            records.push_back(match[3].str() + " " + match[4].str() + " " + match[5].str());
        } else if (!line.empty() && line.front() == '[') {
            records.push_back(line);
        }
    }
    return records;
}

int count_lines(const std::string& text, const std::string& line) {
    const auto lines = lines_of(text);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

int post_to_backend(const std::string& path) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return 0;
    }
    int status = 0;
    {
        const Socket connection(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(8000);
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (connection.get() != INVALID_SOCKET &&
            connect(connection.get(), reinterpret_cast<const sockaddr*>(&address),
                    sizeof address) == 0) {
            const std::string request = "POST " + path +
                                        " HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nContent-Length: "
                                        "0\r\nConnection: close\r\n\r\n";
            send(connection.get(), request.data(), static_cast<int>(request.size()), 0);
            char answer[64] = {};
            const int got = recv(connection.get(), answer, sizeof answer - 1, 0);
            if (got > 12 && std::string_view(answer, 9) == "HTTP/1.1 ") {
                status = std::atoi(answer + 9);
            }
        }
    }
    WSACleanup();
    return status;
}

std::filesystem::path ShellRun::build_dir() {
    // build-win/tests/windows/ holds the test program; build-win/ the shell.
    return os::executable_dir().value().parent_path().parent_path();
}

std::filesystem::path ShellRun::log_file() {
    return os::local_app_data_dir().value() / "com.corvessa.app" / "logs" / "corvessa.log";
}

ShellRun::ShellRun() : ShellRun(build_dir() / "corvessa-e2e.exe") {}

ShellRun::ShellRun(const std::filesystem::path& shell) : events_file_(dir_.path() / "events.txt") {
    SetEnvironmentVariableW(fake_webview2::EVENTS_VARIABLE, events_file_.c_str());
    std::error_code ignored;
    std::filesystem::remove(log_file(), ignored);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
        return;
    }
    if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        return;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    std::wstring command = L"\"" + shell.wstring() + L"\"";
    started_ = CreateProcessW(shell.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &process_) != FALSE;
    // Only the shell (and the backends it passes them on to) may hold the writing ends, so that
    // the readers see the end once they are all gone.
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (started_) {
        process_handle_ = std::make_unique<ProcessHandle>(process_.hProcess);
        thread_handle_ = std::make_unique<ProcessHandle>(process_.hThread);
    }
    readers_.emplace_back([this, out_read] {
        read_into(out_read, out_);
        CloseHandle(out_read);
    });
    readers_.emplace_back([this, err_read] {
        read_into(err_read, err_);
        CloseHandle(err_read);
    });
}

ShellRun::~ShellRun() {
    if (started_ && WaitForSingleObject(process_handle_->get(), 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_handle_->get(), 1);
        WaitForSingleObject(process_handle_->get(), 10000);
    }
    if (started_) {
        running_backends();
    }
    for (const auto& backend : seen_) {
        TerminateProcess(backend.handle->get(), 1);
        WaitForSingleObject(backend.handle->get(), 10000);
    }
    for (auto& reader : readers_) {
        reader.join();
    }
    SetEnvironmentVariableW(fake_webview2::EVENTS_VARIABLE, nullptr);
}

void ShellRun::read_into(HANDLE pipe, std::string& text) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        const std::lock_guard lock(mutex_);
        text.append(chunk, got);
    }
}

std::vector<std::string> ShellRun::events() const {
    return lines_of(windows_test::read_file(events_file_));
}

bool ShellRun::has_event(const std::string& event) const {
    const auto all = events();
    return std::find(all.begin(), all.end(), event) != all.end();
}

std::string ShellRun::out() const {
    const std::lock_guard lock(mutex_);
    return out_;
}

std::string ShellRun::err() const {
    const std::lock_guard lock(mutex_);
    return err_;
}

std::string ShellRun::log() const {
    return windows_test::read_file(log_file());
}

HWND ShellRun::main_window() const {
    for (const HWND window : test_support::top_level_windows_of(pid())) {
        if (test_support::window_class(window) == MAIN_WINDOW_CLASS) {
            return window;
        }
    }
    return nullptr;
}

HWND ShellRun::webview_window() const {
    const HWND main = main_window();
    return main == nullptr ? nullptr
                           : FindWindowExW(main, nullptr, fake_webview2::WINDOW_CLASS, nullptr);
}

std::vector<Backend> ShellRun::running_backends() {
    std::vector<Backend> running;
    const windows_test::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) {
        return running;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, BACKEND_NAME) != 0 || entry.th32ParentProcessID != pid()) {
            continue;
        }
        auto known = std::find_if(seen_.begin(), seen_.end(), [&](const Backend& backend) {
            return backend.pid == entry.th32ProcessID;
        });
        if (known == seen_.end()) {
            Backend backend;
            backend.pid = entry.th32ProcessID;
            backend.handle = std::make_shared<ProcessHandle>(
                OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                            FALSE, entry.th32ProcessID));
            if (!backend.handle->valid()) {
                continue;  // ended in between
            }
            wchar_t image[MAX_PATH * 2] = {};
            DWORD size = MAX_PATH * 2;
            if (QueryFullProcessImageNameW(backend.handle->get(), 0, image, &size)) {
                backend.image = std::wstring(image, size);
            }
            seen_.push_back(backend);
            known = seen_.end() - 1;
        }
        if (WaitForSingleObject(known->handle->get(), 0) != WAIT_OBJECT_0) {
            running.push_back(*known);
        }
    }
    return running;
}

bool ShellRun::page(const std::string& command) const {
    const HWND webview = webview_window();
    if (webview == nullptr) {
        return false;
    }
    COPYDATASTRUCT data{};
    data.cbData = static_cast<DWORD>(command.size());
    data.lpData = const_cast<char*>(command.data());
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(webview, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG, 10000, &result) != 0 &&
           result == TRUE;
}

void ShellRun::request_close() const {
    PostMessageW(main_window(), WM_CLOSE, 0, 0);
}

std::optional<DWORD> ShellRun::wait_for_exit(std::chrono::seconds limit) {
    if (!started_ ||
        WaitForSingleObject(process_handle_->get(),
                            static_cast<DWORD>(std::chrono::milliseconds(limit).count())) !=
            WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(process_handle_->get(), &status);
    return status;
}

}  // namespace windows_e2e
