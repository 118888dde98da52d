#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "os/single_instance.hpp"

namespace os {
namespace {

constexpr const char* LOCK_FILE_NAME = "instance.lock";
constexpr const char* SOCKET_FILE_NAME = "instance.sock";
// What a second start writes to ask the running copy to show itself.
constexpr std::string_view SHOW_REQUEST = "show\n";
// How long the second start keeps trying while the first has its lock but not yet its socket.
constexpr std::chrono::seconds ASK_PATIENCE{5};
constexpr std::chrono::milliseconds ASK_RETRY_INTERVAL{50};
// How long the running copy waits for a connected peer to say what it wants.
constexpr std::chrono::seconds REQUEST_READ_LIMIT{2};

// A descriptor, closed when dropped.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

  private:
    void reset() noexcept {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }
    int fd_ = -1;
};

Result<sockaddr_un> socket_address(const std::filesystem::path& folder) {
    const std::string path = (folder / SOCKET_FILE_NAME).native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return Failure{"the path of the instance socket is too long: " + path};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The folder of the lock and the socket, made for this user alone when it is missing. One that
// belongs to another user is refused: that user could hold the lock for ever.
Result<void> make_own_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::create_directories(folder, error) && ::chmod(folder.c_str(), 0700) != 0) {
        return last_error();
    }
    if (error) {
        return Error(error.value(), error.message());
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return last_error();
    }
    if (info.st_uid != ::getuid()) {
        return Failure{"the folder " + folder.native() + " belongs to another user"};
    }
    return {};
}

// Whether the peer of a connected Unix socket is a process of this user.
bool peer_is_this_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Reads what a peer wrote, up to the length of the one request there is, within a time limit so
// that a peer that says nothing cannot hold the running copy's listener.
std::string read_request(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + REQUEST_READ_LIMIT;
    while (text.size() < SHOW_REQUEST.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        char buffer[16];
        const ssize_t got =
            ::read(fd, buffer, std::min(sizeof buffer, SHOW_REQUEST.size() - text.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

struct InstanceClaim::Parts {
    Descriptor lock;      // holds the flock for as long as it is open
    Descriptor listener;  // where later starts ask this copy to show itself
};

InstanceClaim::InstanceClaim(std::unique_ptr<Parts> parts) noexcept : parts_(std::move(parts)) {}
InstanceClaim::InstanceClaim(InstanceClaim&&) noexcept = default;
InstanceClaim& InstanceClaim::operator=(InstanceClaim&&) noexcept = default;
InstanceClaim::~InstanceClaim() = default;

bool InstanceClaim::wait_for_show_request() {
    if (!parts_ || !parts_->listener) {
        return false;
    }
    for (;;) {
        const Descriptor peer(::accept4(parts_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            parts_->listener = Descriptor();
            return false;
        }
        if (peer_is_this_user(peer.get()) && read_request(peer.get()) == SHOW_REQUEST) {
            return true;
        }
    }
}

Result<std::optional<InstanceClaim>> claim_instance(const std::string& /*name*/,
                                                    const std::filesystem::path& folder) {
    if (auto made = make_own_folder(folder); !made) {
        return made.error();
    }
    Descriptor lock(::open((folder / LOCK_FILE_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) {
        return last_error();
    }
    // The kernel drops the lock with the last descriptor of it, so a copy that was killed or
    // crashed leaves nothing that blocks the next start.
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::optional<InstanceClaim>();
        }
        if (errno != EINTR) {
            return last_error();
        }
    }

    auto address = socket_address(folder);
    if (!address) {
        return address.error();
    }
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) {
        return last_error();
    }
    // A socket file left by a copy that ended without removing it; the lock says none runs.
    ::unlink(address.value().sun_path);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.value()),
               sizeof(sockaddr_un)) != 0 ||
        ::listen(listener.get(), 4) != 0) {
        return last_error();
    }
    auto parts = std::make_unique<InstanceClaim::Parts>();
    parts->lock = std::move(lock);
    parts->listener = std::move(listener);
    return std::optional<InstanceClaim>(InstanceClaim(std::move(parts)));
}

Result<void> ask_instance_to_show(const std::string& /*name*/,
                                  const std::filesystem::path& folder) {
    auto address = socket_address(folder);
    if (!address) {
        return address.error();
    }
    const auto deadline = std::chrono::steady_clock::now() + ASK_PATIENCE;
    for (;;) {
        const Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!peer) {
            return last_error();
        }
        if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address.value()),
                      sizeof(sockaddr_un)) == 0) {
            std::string_view left = SHOW_REQUEST;
            while (!left.empty()) {
                const ssize_t sent = ::send(peer.get(), left.data(), left.size(), MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR) {
                    continue;
                }
                if (sent <= 0) {
                    return last_error();
                }
                left.remove_prefix(static_cast<std::size_t>(sent));
            }
            return {};
        }
        const Error error = last_error();
        // The running copy has its lock but has not opened its socket yet.
        const bool not_yet = error.code == ENOENT || error.code == ECONNREFUSED;
        if (!not_yet || std::chrono::steady_clock::now() >= deadline) {
            return error;
        }
        std::this_thread::sleep_for(ASK_RETRY_INTERVAL);
    }
}

std::optional<std::filesystem::path> user_runtime_dir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir == nullptr || dir[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(dir);
}

}  // namespace os
