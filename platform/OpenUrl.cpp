#include "platform/OpenUrl.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <thread>

#include "platform/Paths.h"

extern char** environ;

namespace {

// Spawns with an argument list; searchPath looks the program up in PATH (only for the desktop's
// own handler). The child gets a session of its own so it outlives us untouched.
bool Spawn(const std::string& program, const std::vector<std::string>& args, bool searchPath) {
    std::vector<std::string> owned;
    owned.push_back(program);
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid;
    const int rc = searchPath
                       ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool HasControlChars(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    std::string lower;
    for (unsigned char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(c));
    size_t rest;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    // The host runs to the first '/', '?' or '#'; it must hold something besides a port.
    size_t end = url.find_first_of("/?#", rest);
    std::string authority = url.substr(rest, end == std::string::npos ? end : end - rest);
    size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host[0] == ':') return false;
    return true;
}

bool OpenWebAddress(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    // The desktop's handler, started with an argument list: the address is never parsed by a
    // shell.
    return Spawn("xdg-open", {url}, true);
}

bool IsOpenableDocument(const std::string& path) {
    if (path.empty() || HasControlChars(path)) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;
    const std::string suffix = ".desktop";
    if (path.size() >= suffix.size()) {
        std::string tail = path.substr(path.size() - suffix.size());
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == suffix) return false;
    }
    return true;
}

bool OpenDocument(const std::string& path) {
    if (!IsOpenableDocument(path)) return false;
    // An absolute path, so the handler never reads it as an option or an address.
    std::string full = path;
    if (full[0] != '/') {
        char* cwd = realpath(".", nullptr);
        if (!cwd) return false;
        full = PathJoin(cwd, full);
        free(cwd);
    }
    return Spawn("xdg-open", {full}, true);
}

bool OpenLinkTarget(const std::string& value, const std::string& baseFolder) {
    if (IsWebAddress(value)) return OpenWebAddress(value);
    if (value.empty()) return false;
    const std::string path = NormalizeSlashes(value);
    return OpenDocument(path[0] == '/' ? path : ResolvePathNoCase(PathJoin(baseFolder, path)));
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty() || program[0] != '/' || HasControlChars(program)) return false;
    return Spawn(program, args, false);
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
        const ssize_t n = readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<size_t>(n)) == program) {
            found = true;
            break;
        }
        std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
        std::string arg;
        for (int i = 0; i < 2 && std::getline(cmdline, arg, '\0'); ++i)
            if (arg == program) found = true;
    }
    closedir(proc);
    return found;
}
