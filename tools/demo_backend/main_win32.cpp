// corvessa-backend.exe: the demo backend of the Windows build. Debian ships cpp-httplib only as
// a library for the host, so on Windows the same routes are served over Winsock directly: one
// thread per connection, HTTP/1.1 with keep-alive, requests with a Content-Length body.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "demo_page.hpp"
#include "demo_settings.hpp"
#include "hostile_pages.hpp"

namespace {

constexpr const char* HOST = "127.0.0.1";
constexpr unsigned short PORT = 8000;
constexpr int EXIT_STATUS_ON_TIMER = 3;
// The argument that makes the program the backend's own child (CORVESSA_DEMO_CHILD), which only
// sleeps, and for how long.
constexpr wchar_t CHILD_ARGUMENT[] = L"--child";
constexpr std::chrono::hours CHILD_LIFETIME{24};
// Requests larger than this are not ours to serve; the connection is dropped.
constexpr std::size_t MAX_REQUEST_BYTES = 1 << 20;

using Clock = std::chrono::steady_clock;

// One line on stdout (or stderr), written whole and flushed at once.
void say(std::FILE* stream, const std::string& text) {
    static std::mutex mutex;
    const std::string line = "demo-backend: " + text + "\n";
    const std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

[[noreturn]] void hang_forever() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

std::string json_status(int status) {
    return status < 400 ? R"({"status":"ok"})" : R"({"status":"unavailable"})";
}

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

struct Request {
    std::string method;
    std::string path;
    std::string body;
    bool keep_alive = true;
};

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads one request from the connection; `buffer` keeps what came after it.
std::optional<Request> read_request(SOCKET socket, std::string& buffer) {
    char chunk[4096];
    std::size_t head_end = std::string::npos;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > MAX_REQUEST_BYTES) {
            return std::nullopt;
        }
        const int got = recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    Request request;
    const std::string head = buffer.substr(0, head_end);
    const std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        return std::nullopt;
    }
    request.method = line.substr(0, first);
    request.path = line.substr(first + 1, second - first - 1);
    request.path = request.path.substr(0, request.path.find('?'));
    std::size_t length = 0;
    std::size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
        const std::size_t end = std::min(head.find("\r\n", at), head.size());
        const std::string field = head.substr(at, end - at);
        const std::size_t colon = field.find(':');
        if (colon != std::string::npos) {
            const std::string name = lower(field.substr(0, colon));
            std::string value = field.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (name == "content-length") {
                length = static_cast<std::size_t>(std::strtoull(value.c_str(), nullptr, 10));
            } else if (name == "connection" && lower(value) == "close") {
                request.keep_alive = false;
            }
        }
        at = end + 2;
    }
    if (length > MAX_REQUEST_BYTES) {
        return std::nullopt;
    }
    buffer.erase(0, head_end + 4);
    while (buffer.size() < length) {
        const int got = recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    return request;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 404:
            return "Not Found";
        case 503:
            return "Service Unavailable";
        default:
            return status < 400 ? "OK" : "Error";
    }
}

bool send_all(SOCKET socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int put = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (put <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

class DemoServer {
  public:
    DemoServer(demo::DemoSettings settings, Clock::time_point started)
        : settings_(std::move(settings)), started_(started) {}

    void serve(SOCKET raw) {
        const Socket socket(raw);
        std::string buffer;
        while (auto request = read_request(socket.get(), buffer)) {
            const Response response = answer(*request);
            std::string bytes = "HTTP/1.1 " + std::to_string(response.status) + " " +
                                reason(response.status) + "\r\n";
            if (!response.content_type.empty()) {
                bytes += "Content-Type: " + response.content_type + "\r\n";
            }
            bytes += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
            bytes += request->keep_alive ? "Connection: keep-alive\r\n\r\n"
                                         : "Connection: close\r\n\r\n";
            bytes += response.body;
            if (!send_all(socket.get(), bytes) || !request->keep_alive) {
                return;
            }
        }
    }

  private:
    bool hanging() const {
        return hang_requested_.load() ||
               (settings_.hang_after && Clock::now() - started_ >= *settings_.hang_after);
    }

    Response answer(const Request& request) {
        ++requests_;
        say(stdout, request.method + " " + request.path);
        if (hanging()) {
            hang_forever();
        }
        if (request.method == "GET" && request.path == "/api/health") {
            if (settings_.health_delay.count() > 0) {
                std::this_thread::sleep_for(settings_.health_delay);
            }
            return {settings_.health_status, "application/json",
                    json_status(settings_.health_status)};
        }
        if (request.method == "GET" && request.path == "/") {
            if (settings_.page_calls) {
                return {200, "text/html; charset=utf-8", demo::render_page_calls_page()};
            }
            if (!settings_.leave.empty()) {
                return {200, "text/html; charset=utf-8", demo::render_leave_page(settings_.leave)};
            }
            demo::PageFacts facts;
            facts.uptime =
                std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_);
            facts.pid = static_cast<long>(GetCurrentProcessId());
            facts.requests = requests_.load();
            facts.health_status = settings_.health_status;
            return {200, "text/html; charset=utf-8", demo::render_home_page(facts)};
        }
        if (request.method == "POST" && request.path == "/api/page-calls") {
            std::size_t start = 0;
            while (start < request.body.size()) {
                const std::size_t end =
                    std::min(request.body.find('\n', start), request.body.size());
                say(stdout, "page-call " + request.body.substr(start, end - start));
                start = end + 1;
            }
            return {204, "", ""};
        }
        if (request.method == "POST" && request.path == "/api/hang") {
            hang_requested_ = true;
            say(stdout, "no longer answering any request");
            return {202, "application/json", R"({"status":"hanging"})"};
        }
        return {404, "text/plain", "Not Found"};
    }

    const demo::DemoSettings settings_;
    const Clock::time_point started_;
    std::atomic<bool> hang_requested_{false};
    std::atomic<unsigned long long> requests_{0};
};

// Starts a copy of this program as a child that only sleeps; its process id, or nothing when it
// cannot be started. It inherits no handle: it holds neither the port nor the shell's output.
std::optional<DWORD> start_child() {
    std::wstring self(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length == self.size()) {
        return std::nullopt;
    }
    self.resize(length);
    std::wstring command_line = L"\"" + self + L"\" " + CHILD_ARGUMENT;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(self.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        return std::nullopt;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return started.dwProcessId;
}

// Whether this process was started as the backend's child: its command line is the quoted path,
// a space and the argument (the shell starts the backend with the quoted path alone).
bool is_child() {
    return std::wstring_view(GetCommandLineW()).ends_with(std::wstring(L"\" ") + CHILD_ARGUMENT);
}

}  // namespace

int main() {
    if (is_child()) {
        std::this_thread::sleep_for(CHILD_LIFETIME);
        return 0;
    }
    const auto started = Clock::now();
    std::vector<std::string> warnings;
    const demo::DemoSettings settings = demo::read_settings(&std::getenv, warnings);
    for (const auto& warning : warnings) {
        say(stderr, warning);
    }
    if (settings.exit_after) {
        std::thread([exit_after = *settings.exit_after, started] {
            std::this_thread::sleep_until(started + exit_after);
            say(stdout, "exiting after " + std::to_string(exit_after.count()) +
                            " s (CORVESSA_DEMO_EXIT_AFTER_S)");
            std::_Exit(EXIT_STATUS_ON_TIMER);
        }).detach();
    }
    if (settings.child) {
        if (const auto child = start_child()) {
            say(stdout, "started child " + std::to_string(*child));
        } else {
            say(stderr, "cannot start a child (CORVESSA_DEMO_CHILD)");
        }
    }
    if (settings.start_delay.count() > 0) {
        say(stdout, "waiting " + std::to_string(settings.start_delay.count()) +
                        " ms before listening (CORVESSA_DEMO_START_DELAY_MS)");
        std::this_thread::sleep_for(settings.start_delay);
    }

    WSADATA wsa{};
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        say(stderr, "cannot start Winsock");
        return 1;
    }
    const Socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // The port is ours alone: a second instance must fail to bind, not share it.
    BOOL exclusive = TRUE;
    setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PORT);
    inet_pton(AF_INET, HOST, &address.sin_addr);
    if (listener.get() == INVALID_SOCKET ||
        bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.get(), SOMAXCONN) != 0) {
        say(stderr, "cannot listen on " + std::string(HOST) + ":" + std::to_string(PORT));
        return 1;
    }
    // Keep-alive probes on every connection, which takes the listener's options. Under Wine the
    // call also gives this process the socket's descriptor, which Wine's server holds otherwise:
    // Wine's TCP table names as a socket's owner only a process that holds it, and the shell
    // checks that the port is its backend's.
    BOOL keep_alive = TRUE;
    setsockopt(listener.get(), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&keep_alive),
               sizeof keep_alive);
    say(stdout, "listening on http://" + std::string(HOST) + ":" + std::to_string(PORT) + " (pid " +
                    std::to_string(GetCurrentProcessId()) + ")");

    DemoServer server(settings, started);
    for (;;) {
        const SOCKET connection = accept(listener.get(), nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            continue;
        }
        // A hung request holds its thread for good, as it should.
        std::thread([&server, connection] { server.serve(connection); }).detach();
    }
}
