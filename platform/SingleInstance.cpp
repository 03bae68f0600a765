/*
 * Decides by a file lock which process is the first, and lets later ones reach it through a local
 * socket. Acquire comes first: on First it also binds the socket that StartListening needs, on
 * Second the caller can use NotifyRunning. NotifyRunning sends a one-line request, which
 * ListenLoop answers on its own thread before it runs the callback. The lock guards the socket
 * file as well: it is replaced and removed only while the lock is held.
 */
#include "platform/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace talq {

namespace {

// Both messages end in a line feed because ReadLine stops at one and keeps it in its result, so
// whole strings can be compared.
constexpr const char kShowRequest[] = "show\n";
constexpr const char kShowAnswer[] = "ok\n";

// A folder that only we can enter: ours, a real directory (no symlink), no group or other bits.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // 077 masks the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool FitsSocketPath(const std::string& path) {
    // Strictly less, to leave room for the terminating zero that SocketAddress copies too.
    return path.size() < sizeof(sockaddr_un{}.sun_path);
}

// The path must have passed FitsSocketPath, since the copy checks no length.
sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Reads until a line end, the buffer is full, the peer closes or the time is up.
std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    // One deadline for the whole line: a peer that sends byte by byte cannot stretch the wait.
    // What has arrived by then is returned as it is, so callers must compare the full text.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.size() < 16) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.push_back(c);
        if (c == '\n') break;
    }
    return line;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // send() may take only part of the data, hence the loop. Without MSG_NOSIGNAL a peer that
        // has closed would raise SIGPIPE, which ends the process by default.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Works byte by byte, so a two-byte UTF-8 character becomes two underscores. The slash is replaced
// too, which keeps the name inside the folder: "../a b" becomes "_._a_b".
std::string SingleInstance::SanitizeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (out.size() == 64) break;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || (c == '.' && !out.empty());
        out.push_back(keep ? c : '_');
    }
    return out.empty() ? "talq" : out;
}

std::string SingleInstance::ResolveRuntimeFolder(const char* xdgRuntimeDir,
                                                 const std::string& tmpBase) {
    if (xdgRuntimeDir && xdgRuntimeDir[0] == '/' && IsPrivateFolder(xdgRuntimeDir)) {
        return xdgRuntimeDir;
    }
    std::string folder = tmpBase + "/talq-" + std::to_string(::geteuid());
    // A folder that already exists is fine here; whose it is and what it is gets checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return {};
    // Someone else's folder, or a symlink planted in a shared /tmp: not ours to use.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    // Our own folder with too wide a mode is narrowed rather than refused, then tested once more.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string SingleInstance::DefaultRuntimeFolder() {
    return ResolveRuntimeFolder(::getenv("XDG_RUNTIME_DIR"));
}

// Without a usable folder both paths stay empty; Acquire then gives Error and NotifyRunning false.
SingleInstance::SingleInstance(const std::string& name, const std::string& runtimeFolder)
    : folder_(runtimeFolder.empty() ? DefaultRuntimeFolder() : runtimeFolder) {
    if (!folder_.empty()) {
        std::string base = folder_ + "/" + SanitizeName(name);
        lockPath_ = base + ".lock";
        socketPath_ = base + ".sock";
    }
}

SingleInstance::~SingleInstance() {
    // The order matters: the listener thread polls listenFd_, so it must end before that is
    // closed. The socket file goes while the lock is still held, otherwise it could be the new
    // socket of the next first instance.
    StopListening();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (ownsSocket_) ::unlink(socketPath_.c_str());
    // The lock file stays: removing it would let a third start lock a fresh file while a second
    // still waits on the old one.
    if (lockFd_ >= 0) ::close(lockFd_);
}

// May be called again: after Second the file stays open without the lock, and a later call can
// still become First.
SingleInstance::Result SingleInstance::Acquire() {
    if (lockPath_.empty()) return Result::Error;
    if (lockFd_ < 0) {
        lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0) return Result::Error;
    }
    int r;
    do {
        // LOCK_NB makes a held lock come back at once as EWOULDBLOCK instead of waiting for the
        // other process to end.
        r = ::flock(lockFd_, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        if (errno == EWOULDBLOCK) return Result::Second;
        return Result::Error;
    }
    if (listenFd_ < 0 && FitsSocketPath(socketPath_)) {
        // We hold the lock, so a socket file left here belongs to a dead instance.
        ::unlink(socketPath_.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            sockaddr_un addr = SocketAddress(socketPath_);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                ::listen(fd, 8) == 0) {
                ::chmod(socketPath_.c_str(), 0600);
                listenFd_ = fd;
                ownsSocket_ = true;
            } else {
                ::close(fd);
            }
        }
    }
    // Still First when the path is too long or the socket could not be bound: the lock alone
    // decides, and StartListening then returns false.
    return Result::First;
}

bool SingleInstance::NotifyRunning(int timeoutMs) {
    if (socketPath_.empty() || !FitsSocketPath(socketPath_)) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The running instance may hold the lock a moment before its socket listens: retry.
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un addr = SocketAddress(socketPath_);
        // Connecting works as soon as the socket listens, even before StartListening; the request
        // then waits in the queue. Only a failed connect is retried, after that the answer
        // decides.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            bool ok = SendAll(fd, kShowRequest, sizeof(kShowRequest) - 1);
            if (ok) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                deadline - std::chrono::steady_clock::now())
                                .count();
                // At least 100 ms are left for the answer, even when the retries have used up the
                // time.
                ok = ReadLine(fd, static_cast<int>(std::max<long long>(left, 100))) == kShowAnswer;
            }
            ::close(fd);
            return ok;
        }
        ::close(fd);
        // Checked after the attempt, so a timeout of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(50 * 1000);
    }
}

bool SingleInstance::StartListening(std::function<void()> onShow) {
    if (listenFd_ < 0 || listening_) return false;
    // The pipe must exist before the thread starts, because ListenLoop polls its read end.
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
    listening_ = true;
    // The thread uses this object until StopListening has joined it.
    listener_ = std::thread([this, cb = std::move(onShow)] { ListenLoop(cb); });
    return true;
}

void SingleInstance::StopListening() {
    if (!listening_) return;
    char c = 'q';
    // The byte wakes the poll in ListenLoop, which has no timeout. The pipe may be closed only
    // after the join. Not to be called from onShow: that runs on the listener thread, which cannot
    // join itself.
    while (::write(stopPipe_[1], &c, 1) < 0 && errno == EINTR) {
    }
    if (listener_.joinable()) listener_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    stopPipe_[0] = stopPipe_[1] = -1;
    listening_ = false;
}

void SingleInstance::ListenLoop(std::function<void()> onShow) {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the socket, so a stop wins over a client that is waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Only our own user may ask; the folder is private already, this guards a shared one.
        ucred cred{};
        socklen_t len = sizeof(cred);
        bool sameUser = ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                        cred.uid == ::geteuid();
        // Clients are served one at a time; the limit of one second keeps a silent one from
        // blocking the others for long.
        if (sameUser && ReadLine(client, 1000) == kShowRequest) {
            SendAll(client, kShowAnswer, sizeof(kShowAnswer) - 1);
            ::close(client);
            // Called after the answer is sent and the connection closed, so a slow callback does
            // not hold up the asking process.
            if (onShow) onShow();
            continue;
        }
        ::close(client);
    }
}

}  // namespace talq
