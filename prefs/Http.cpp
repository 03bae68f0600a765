/*
 * Fetches web addresses by starting a helper process and following it through pipes. HttpGet and
 * HttpDownloadToFile both go through Transfer, which gathers the body in memory or lets the helper
 * write straight into a file, while a second pipe brings the trailer that decides success.
 * CHttpTask runs such blocking calls on a worker thread and shares one atomic cancel flag with
 * them.
 */
#include "prefs/Http.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/OpenUrl.h"
#include "platform/Paths.h"

extern char** environ;

namespace {

// The transfers themselves run in the helper program talq_http beside the executable, so that
// libcurl and the TLS libraries behind it are never loaded into this process: they would cost
// every start several megabytes and many milliseconds for a check that runs seldom. The helper
// streams the body to its standard output and ends with a trailer line on descriptor 3.
const char kHelperName[] = "talq_http";
// How often a transfer looks at its cancel flag.
constexpr int kCancelPollMs = 50;

// Sole owner of a descriptor, with -1 for none. It closes the pipe ends on each early return of
// Transfer.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
    int p[2];
    // Close-on-exec: a helper started meanwhile by another thread must not hold our ends open.
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    readEnd.Reset(p[0]);
    writeEnd.Reset(p[1]);
    return true;
}

// Reads what is there; false at the end of the stream (or on an error).
bool ReadSome(int fd, std::string& into) {
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Takes "<transferred> <status> <reason>": "1 404" is a transferred answer with status 404, while
// "0 0 no route" leaves the reason from offset 4 as the error. Fewer than two numbers, as when the
// helper dies early, counts as a failure.
void ParseTrailer(const std::string& line, HttpAnswer& answer) {
    int transferred = 0;
    long status = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%d %ld %n", &transferred, &status, &used) < 2) {
        answer.error = "the HTTP client ended without an answer";
        return;
    }
    answer.status = status;
    answer.transferred = transferred == 1;
    if (!answer.transferred) {
        answer.error = line.substr(static_cast<size_t>(used));
        while (!answer.error.empty() && answer.error.back() == '\n') answer.error.pop_back();
        if (answer.error.empty()) answer.error = "transfer failed";
    }
}

// Runs the helper for url. With bodyFd >= 0 the body goes straight there; otherwise it is
// gathered into body, at most limits.maxBytes.
HttpAnswer Transfer(const std::string& url, const HttpLimits& limits,
                    const std::atomic<bool>* cancel, int bodyFd, std::string* body) {
    HttpAnswer answer;
    if (!IsWebAddress(url)) {
        answer.error = "not an http or https address";
        return answer;
    }
    const std::string helper = HttpHelperPath();
    if (helper.empty()) {
        answer.error = "no HTTP client";
        return answer;
    }
    Fd bodyRead, bodyWrite, trailerRead, trailerWrite;
    // The body pipe is made only when the caller gave no file descriptor.
    if ((bodyFd < 0 && !MakePipe(bodyRead, bodyWrite)) || !MakePipe(trailerRead, trailerWrite)) {
        answer.error = "no pipe";
        return answer;
    }
    std::string prog = helper, connect = std::to_string(limits.connectTimeoutMs),
                total = std::to_string(limits.totalTimeoutMs),
                maxBytes = std::to_string(limits.maxBytes), address = url;
    char* argv[] = {prog.data(), address.data(), connect.data(), total.data(), maxBytes.data(),
                    nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates made here do not carry close-on-exec, so the helper keeps 1 and 3 while the
    // original pipe ends close when it starts.
    posix_spawn_file_actions_adddup2(&fa, bodyFd >= 0 ? bodyFd : bodyWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&fa, trailerWrite.Get(), 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write ends: while one is open, the reads below never see the end of
    // the stream and the loop would not finish.
    bodyWrite.Reset();
    trailerWrite.Reset();
    if (rc != 0) {
        answer.error = "cannot start the HTTP client";
        return answer;
    }

    std::string trailer;
    // With bodyFd given there is no body pipe, so only the trailer is followed and the size limit
    // rests with the helper.
    bool bodyOpen = bodyRead.Get() >= 0, trailerOpen = true, stopped = false;
    while (bodyOpen || trailerOpen) {
        if (cancel && cancel->load()) {
            answer.error = "cancelled";
            stopped = true;
            break;
        }
        pollfd fds[2];
        nfds_t n = 0;
        if (bodyOpen) fds[n++] = {bodyRead.Get(), POLLIN, 0};
        if (trailerOpen) fds[n++] = {trailerRead.Get(), POLLIN, 0};
        // The time-out brings the loop back to the cancel flag even when the helper sends nothing.
        const int ready = ::poll(fds, n, kCancelPollMs);
        if (ready < 0 && errno != EINTR) {
            answer.error = "cannot follow the HTTP client";
            stopped = true;
            break;
        }
        for (nfds_t i = 0; ready > 0 && i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // The slot number does not tell the streams apart: once the body has ended, the
            // trailer moves to slot 0.
            const bool isBody = bodyOpen && fds[i].fd == bodyRead.Get();
            // One read per poll, so a descriptor reported ready does not block. After a hang-up
            // the remaining bytes are still read before the end shows.
            if (!ReadSome(fds[i].fd, isBody ? *body : trailer)) {
                (isBody ? bodyOpen : trailerOpen) = false;
            } else if (isBody && body->size() > limits.maxBytes) {
                answer.error = "answer too large";
                stopped = true;
            }
        }
        if (stopped) break;
    }
    // Only a helper given up on is killed, but each one started is waited for, so none stays
    // behind as a zombie. Its exit status is not used.
    if (stopped) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) return answer;
    ParseTrailer(trailer, answer);
    return answer;
}

}  // namespace

std::string HttpHelperPath() {
    const std::string path = ExecutableFolder() + "/" + kHelperName;
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// libcurl takes any other return value as a write error and ends the transfer.
size_t CurlWriteToString(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

HttpAnswer HttpGet(const std::string& url, const HttpLimits& limits,
                   const std::atomic<bool>* cancel) {
    std::string body;
    HttpAnswer answer = Transfer(url, limits, cancel, -1, &body);
    // A body cut short is dropped, so callers see either the whole answer or an empty body.
    if (answer.transferred) answer.body = std::move(body);
    return answer;
}

bool HttpDownloadToFile(const std::string& url, const std::string& target,
                        const HttpLimits& limits, const std::atomic<bool>* cancel) {
    if (target.empty() || target.back() == '/') return false;
    // The temporary file shares the target's folder because rename cannot cross file systems;
    // readers see the old file or the complete new one.
    std::string temp = target + ".partXXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const HttpAnswer answer = Transfer(url, limits, cancel, fd, nullptr);
    bool ok = answer.transferred && answer.status == 200;
    // In these steps the call stands before "&& ok" so that it runs even after a failure;
    // otherwise a failed transfer would leave fd open. mkostemp creates the file with mode 0600,
    // hence the fchmod.
    ok = fchmod(fd, 0644) == 0 && ok;
    // The data is flushed before the rename, so that a crash does not leave the target's name on
    // unwritten contents.
    ok = fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

CHttpTask::~CHttpTask() {
    Stop();
}

bool CHttpTask::Start(std::function<void(const std::atomic<bool>&)> work) {
    if (m_running.load()) return false;
    // Finished work leaves its thread joinable, and assigning over a joinable std::thread ends the
    // program.
    if (m_thread.joinable()) m_thread.join();
    m_cancel = false;
    // Set before the thread starts, so Running() is already true when Start returns and quick work
    // cannot have its own false overwritten.
    m_running = true;
    m_thread = std::thread([this, work = std::move(work)] {
        work(m_cancel);
        m_running = false;
    });
    return true;
}

// Must not be called from the work itself, since a thread cannot join itself. The cancel flag
// stays set until the next Start clears it.
void CHttpTask::Stop() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
}
