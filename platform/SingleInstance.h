#pragma once
// One running instance per user and name: an exclusive lock file in the user's runtime folder,
// and a local socket beside it through which a later start asks the running one to show its
// window. The lock is an flock(), so a crashed instance never leaves a stale lock behind.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace talq {

class SingleInstance {
public:
    enum class Result {
        First,   // we hold the lock: we are the running instance
        Second,  // another process holds it
        Error,   // no safe runtime folder or no lock file; callers go on as a first instance
    };

    // name: the lock's name (the settings' MutexName); sanitised for use as a file name.
    // runtimeFolder: where the lock and socket live; empty means DefaultRuntimeFolder().
    explicit SingleInstance(const std::string& name, const std::string& runtimeFolder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. On First the listening socket is bound as well.
    Result Acquire();

    // Second start: asks the running instance to come to the front. True when it answered.
    bool NotifyRunning(int timeoutMs = 2000);

    // First start: serves show requests on a thread of its own; onShow runs on that thread
    // (post it to the UI thread). False when there is no bound socket.
    bool StartListening(std::function<void()> onShow);
    // Stops the listener thread (also done by the destructor).
    void StopListening();

    const std::string& LockPath() const { return lockPath_; }
    const std::string& SocketPath() const { return socketPath_; }

    // Letters, digits, '.', '_' and '-' are kept, anything else becomes '_'; a leading '.' too;
    // at most 64 characters; empty gives "talq".
    static std::string SanitizeName(const std::string& name);

    // $XDG_RUNTIME_DIR when it is an absolute, private folder of ours; else
    // tmpBase + "/talq-<uid>", created 0700 and checked to be ours and private.
    // Empty when neither is safe.
    static std::string ResolveRuntimeFolder(const char* xdgRuntimeDir,
                                            const std::string& tmpBase = "/tmp");
    static std::string DefaultRuntimeFolder();

private:
    void ListenLoop(std::function<void()> onShow);

    std::string folder_;
    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    bool ownsSocket_ = false;
    std::thread listener_;
    std::atomic<bool> listening_{false};
};

}  // namespace talq
