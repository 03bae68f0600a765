/*
 * Looks programs up, starts them and tells whether one is running, by way of POSIX calls and
 * /proc. FindProgramOnPath turns a bare name into the absolute path that StartDetached demands and
 * that IsProgramRunning compares with. Nothing is kept between calls except the flag that
 * StartDetached shares with the thread waiting for the child.
 */
#include "platform/Process.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

std::string FindProgramOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs = path;
    size_t start = 0;
    // With "<=" an entry that starts at the very end is still looked at: "/a:/b" gives 0..2 and
    // 3..5, then start is 6 and the loop ends.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry would make the current folder decide what runs.
        if (dir.empty() || dir[0] != '/') continue;
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   std::shared_ptr<const std::atomic<bool>>* running) {
    if (program.empty() || program[0] != '/') return false;
    for (unsigned char c : program)
        if (c < 0x20 || c == 0x7F) return false;
    // argv points into these copies, so owned must not change once the pointers are taken and must
    // live until posix_spawn returns.
    std::vector<std::string> owned;
    owned.push_back(program);
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    // A session of its own, so the child outlives us untouched.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    if (running) *running = alive;
    // Waiting for the child reaps it, so no zombie stays; the shared pointer keeps the flag valid
    // even when the caller has dropped its own.
    std::thread([pid, alive] {
        int status;
        waitpid(pid, &status, 0);
        alive->store(false);
    }).detach();
    return true;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsProgramRunning(const std::string& program) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (!found) {
        dirent* e = readdir(proc);
        if (!e) break;
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        char exe[4096];
        // readlink() adds no terminating zero, so n gives the length. The link is already
        // resolved: a program given by a symlink's path does not match here.
        const ssize_t n = readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<size_t>(n)) == program) {
            found = true;
            break;
        }
        std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
        std::string arg;
        // The arguments are separated by zero bytes. For a script run as "/bin/sh /opt/x" the
        // executable is the shell, and the second argument matches.
        for (int i = 0; i < 2 && std::getline(cmdline, arg, '\0'); ++i)
            if (arg == program) found = true;
    }
    closedir(proc);
    return found;
}
