/*
 * Runs the single-instance lock and its show request between real processes and inside one
 * process, then checks file names and the choice of the runtime folder. HelperProcess spawns the
 * helper program, and its output lines are the synchronisation points: a test reads "first" before
 * it starts the next helper, since the helper prints that line after it has begun listening. Each
 * test that touches the disk has its own TempDir. It is declared before the helpers, so they are
 * killed and reaped before it is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "tests/platform/TempDir.h"

extern char** environ;

namespace {

using talq::SingleInstance;

// One start of the helper program with its standard output on a pipe.
class HelperProcess {
public:
    // When the pipe or the spawn fails, pid_ stays or becomes -1, so started() is false and the
    // destructor sends no signal.
    HelperProcess(const std::string& folder, const std::string& name) {
        int fds[2];
        // O_CLOEXEC keeps the pipe ends out of helpers spawned later. The dup2 action clears the
        // flag on the child's standard output, so that copy survives the exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string exe = ExecutableFolder() + "/talq_single_instance_helper";
        std::vector<char*> argv = {exe.data(), const_cast<char*>(folder.c_str()),
                                   const_cast<char*>(name.c_str()), nullptr};
        if (::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        // The parent's write end must be closed too, or ReadLine would never see end of file after
        // the helper dies.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~HelperProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    bool started() const { return pid_ > 0; }

    // Next line of its output, empty when none comes within the time.
    std::string ReadLine(int timeoutMs = 10000) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Polling in slices of 100 ms lets the loop look at the deadline again while the
            // helper is silent.
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c;
            // One byte at a time leaves later output in the pipe: with "first\nshown\n" waiting,
            // this call returns "first" and the next one "shown". At end of file the loop stops
            // with what it has.
            if (::read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return line;
    }

    // Exit code, or -1 when it did not end normally within the time.
    int Wait(int timeoutMs = 60000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                // The process is reaped here, and its number may be reused. Clearing pid_ keeps
                // the destructor from killing a stranger. After a timeout pid_ stays set, so the
                // destructor still cleans up.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10 * 1000);
        }
        return -1;
    }

    // SIGKILL lets no destructor run in the helper, which imitates a crash. Waiting for the
    // process makes sure the kernel has dropped its descriptors before a test goes on.
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(SingleInstanceTwoProcesses, SecondStartShowsFirstAndEnds) {
    TempDir dir;
    HelperProcess first(dir.path(), "TalqConfigurator");
    ASSERT_TRUE(first.started());
    ASSERT_EQ(first.ReadLine(), "first");

    HelperProcess second(dir.path(), "TalqConfigurator");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.ReadLine(), "second");
    // Exit code 0 means NotifyRunning got its answer; without one the helper ends with 2.
    EXPECT_EQ(second.Wait(), 0);

    EXPECT_EQ(first.ReadLine(), "shown");
    EXPECT_EQ(first.Wait(), 0);
}

TEST(SingleInstanceTwoProcesses, KilledFirstLeavesNoStaleLockOrSocket) {
    TempDir dir;
    {
        HelperProcess crashed(dir.path(), "TalqConfigurator");
        ASSERT_EQ(crashed.ReadLine(), "first");
        crashed.Kill();
    }
    // The dead instance's socket file is still there; the next start must take over.
    HelperProcess next(dir.path(), "TalqConfigurator");
    ASSERT_EQ(next.ReadLine(), "first");
    HelperProcess later(dir.path(), "TalqConfigurator");
    EXPECT_EQ(later.ReadLine(), "second");
    // This shows that the instance which took over also listens on a working socket, not just that
    // it holds the lock.
    EXPECT_EQ(later.Wait(), 0);
    EXPECT_EQ(next.ReadLine(), "shown");
}

TEST(SingleInstanceTwoProcesses, DifferentNamesDoNotMeet) {
    TempDir dir;
    HelperProcess a(dir.path(), "TalqA");
    HelperProcess b(dir.path(), "TalqB");
    EXPECT_EQ(a.ReadLine(), "first");
    EXPECT_EQ(b.ReadLine(), "first");
}

// Both objects live in one process, so the lock must belong to the object. A lock owned by the
// whole process, such as an fcntl record lock, would be granted twice. A refused object may call
// Acquire again later.
TEST(SingleInstanceInProcess, SecondLockHolderIsRefusedUntilFirstGoes) {
    TempDir dir;
    auto first = std::make_unique<SingleInstance>("Talq", dir.path());
    ASSERT_EQ(first->Acquire(), SingleInstance::Result::First);
    SingleInstance second("Talq", dir.path());
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::Second);
    first.reset();
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::First);
}

TEST(SingleInstanceInProcess, NotifyWithoutRunningInstanceFailsInTime) {
    TempDir dir;
    SingleInstance lone("Talq", dir.path());
    EXPECT_FALSE(lone.NotifyRunning(200));
}

TEST(SingleInstanceInProcess, FilesStayInsideTheFolderAndArePrivate) {
    TempDir dir;
    SingleInstance instance("../../etc/passwd", dir.path());
    ASSERT_EQ(instance.Acquire(), SingleInstance::Result::First);
    namespace fs = std::filesystem;
    // parent_path works on the text alone, so a name that kept its "../" would give a different
    // parent and fail.
    EXPECT_EQ(fs::path(instance.LockPath()).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(instance.SocketPath()).parent_path(), fs::path(dir.path()));
    struct stat st {};
    ASSERT_EQ(::stat(instance.SocketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask 077 covers the group and other bits: 0600 leaves 0, while 0640 would leave 040.
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_EQ(::stat(instance.LockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(SingleInstanceNames, SanitizedForFileNames) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"TalqConfigurator", "TalqConfigurator"},
        {"", "talq"},
        {"a/b", "a_b"},
        {"../x", "_._x"},
        {".hidden", "_hidden"},
        {"with space", "with_space"},
        {"v1.2-beta_3", "v1.2-beta_3"},
        {"\xe4\xb8\xad", "___"},
        {std::string(100, 'n'), std::string(64, 'n')},
    };
    // The cases fix these rules: a leading dot becomes an underscore while later dots stay,
    // replacement goes byte by byte (three bytes give three underscores), and 100 characters are
    // cut to 64.
    for (const Case& c : cases) {
        EXPECT_EQ(SingleInstance::SanitizeName(c.in), c.out) << c.in;
    }
}

TEST(SingleInstanceFolder, RuntimeFolderChoice) {
    TempDir dir;
    std::string uidName = "talq-" + std::to_string(::geteuid());
    std::string privateRun = dir / "run";
    ::mkdir(privateRun.c_str(), 0700);
    // mkdir filters its mode through the umask, for example 0777 to 0755 with umask 022, so chmod
    // sets the open mode explicitly.
    std::string openRun = dir / "open";
    ::mkdir(openRun.c_str(), 0700);
    ::chmod(openRun.c_str(), 0777);

    struct Case {
        const char* name;
        const char* xdg;
        std::string expected;
    } cases[] = {
        {"private runtime folder", privateRun.c_str(), privateRun},
        {"no runtime folder", nullptr, dir / uidName},
        {"relative runtime folder", "run", dir / uidName},
        {"world-writable runtime folder", openRun.c_str(), dir / uidName},
        {"missing runtime folder", "/nonexistent/run", dir / uidName},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SingleInstance::ResolveRuntimeFolder(c.xdg, dir.path()), c.expected) << c.name;
    }
    // The four fallback cases above share this folder, which the first of them had to create.
    struct stat st {};
    ASSERT_EQ(::stat((dir / uidName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstanceFolder, FallbackFolderIsRepairedOrRefused) {
    std::string uidName = "talq-" + std::to_string(::geteuid());
    {
        TempDir dir;  // ours but too open: tightened and used
        ::mkdir((dir / uidName).c_str(), 0755);
        ::chmod((dir / uidName).c_str(), 0755);
        EXPECT_EQ(SingleInstance::ResolveRuntimeFolder(nullptr, dir.path()), dir / uidName);
        struct stat st {};
        ::stat((dir / uidName).c_str(), &st);
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
    {
        TempDir dir;  // a symlink planted where the folder goes: refused
        ::mkdir((dir / "elsewhere").c_str(), 0700);
        // The link leads to a private folder of the same user, so a check that follows links would
        // accept it.
        ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / uidName).c_str()), 0);
        EXPECT_EQ(SingleInstance::ResolveRuntimeFolder(nullptr, dir.path()), "");
    }
    {
        TempDir dir;  // a plain file in the way: refused
        int fd = ::open((dir / uidName).c_str(), O_CREAT | O_WRONLY, 0600);
        ::close(fd);
        EXPECT_EQ(SingleInstance::ResolveRuntimeFolder(nullptr, dir.path()), "");
    }
}

TEST(SingleInstanceFolder, UnusableFolderIsAnErrorNotASecondStart) {
    TempDir dir;
    SingleInstance broken("Talq", dir / "missing");
    // Error must stay apart from Second, because a start that takes itself for a second one ends
    // and leaves the work to an instance that does not exist.
    EXPECT_EQ(broken.Acquire(), SingleInstance::Result::Error);
    EXPECT_FALSE(broken.StartListening([] {}));
}

}  // namespace
